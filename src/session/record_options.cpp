#include "session/record_options.h"

#include <cctype>
#include <filesystem>
#include "platform/printable.h"

namespace zb {

std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool ParseRecordCodec(const std::string& name, RecordCodec& out) {
    if (name == "h264") {
        out = RecordCodec::H264;
    } else if (name == "ffv1") {
        out = RecordCodec::Ffv1;
    } else {
        return false;
    }
    return true;
}

bool ParseRecordQuality(const std::string& name, RecordQuality& out) {
    struct Name {
        const char* name;
        RecordQuality quality;
    };
    for (const Name n : {Name{"standard", RecordQuality::Standard},
                         Name{"fast", RecordQuality::Fast}, Name{"small", RecordQuality::Small}}) {
        if (name == n.name) {
            out = n.quality;
            return true;
        }
    }
    return false;
}

std::string CheckRecordOptions(const RecordOptions& o) {
    const std::string ext = LowerExtension(o.path);
    if (ext != ".mkv" && ext != ".mp4" && ext != ".m4v" && ext != ".mov") {
        return "--record needs a .mkv or .mp4 file name: " + Printable(o.path);
    }
    if (o.codec == RecordCodec::Ffv1 && ext != ".mkv")
        return "--record-codec ffv1 needs a .mkv file";
    if (o.width < 16 || o.height < 16 || o.width > 7680 || o.height > 4320 || o.width % 2 ||
        o.height % 2) {
        return "bad recording size";
    }
    if (o.encoders < 0 || o.encoders > 64 || o.segment_frames < 0) return "bad recording plan";
    return {};
}

}  // namespace zb
