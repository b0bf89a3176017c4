// The recording's usage checks: the file name's container, the codec it allows, the picture size.
#include <gtest/gtest.h>

#include <string>

#include "session/record_options.h"

namespace zb {
namespace {

TEST(RecordOptions, FileNameAndCodecMustFit) {
    struct Case {
        const char* path;
        RecordCodec codec;
        const char* why;  // "" when accepted; else a part of the message
    };
    const Case cases[] = {
        {"show.mkv", RecordCodec::H264, ""},
        {"show.mp4", RecordCodec::H264, ""},
        {"show.m4v", RecordCodec::H264, ""},
        {"show.mov", RecordCodec::H264, ""},
        {"dir.mp4/show.mkv", RecordCodec::Ffv1, ""},
        {"SHOW.MKV", RecordCodec::Ffv1, ""},
        {"show.avi", RecordCodec::H264, "--record needs a .mkv or .mp4 file name: show.avi"},
        {"show", RecordCodec::H264, "--record needs"},
        {"show.mkv.txt", RecordCodec::H264, "--record needs"},
        {"show.mp4", RecordCodec::Ffv1, "--record-codec ffv1 needs a .mkv"},
        {"show.mov", RecordCodec::Ffv1, "--record-codec ffv1 needs a .mkv"},
    };
    for (const Case& c : cases) {
        RecordOptions o;
        o.path = c.path;
        o.codec = c.codec;
        const std::string why = CheckRecordOptions(o);
        if (*c.why == 0) {
            EXPECT_EQ(why, "") << c.path;
        } else {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
        }
    }
}

TEST(RecordOptions, PictureSizeIsEvenAndWithinLimits) {
    struct Case {
        int w, h;
        bool ok;
    };
    for (const Case c : {Case{960, 720, true}, Case{16, 16, true}, Case{7680, 4320, true},
                         Case{14, 720, false}, Case{960, 14, false}, Case{7682, 720, false},
                         Case{960, 4322, false}, Case{961, 720, false}, Case{960, 721, false}}) {
        RecordOptions o;
        o.path = "show.mkv";
        o.width = c.w;
        o.height = c.h;
        EXPECT_EQ(CheckRecordOptions(o).empty(), c.ok) << c.w << "x" << c.h;
    }
}

TEST(RecordOptions, EncodersAndSegmentLengthAreNeverNegative) {
    struct Case {
        int encoders, segment_frames;
        bool ok;
    };
    for (const Case c : {Case{0, 0, true}, Case{64, 1, true}, Case{-1, 0, false},
                         Case{65, 0, false}, Case{0, -1, false}}) {
        RecordOptions o;
        o.path = "show.mp4";
        o.encoders = c.encoders;
        o.segment_frames = c.segment_frames;
        EXPECT_EQ(CheckRecordOptions(o).empty(), c.ok) << c.encoders << " " << c.segment_frames;
    }
}

TEST(RecordOptions, CodecNames) {
    RecordCodec codec = RecordCodec::Ffv1;
    EXPECT_TRUE(ParseRecordCodec("h264", codec));
    EXPECT_EQ(codec, RecordCodec::H264);
    EXPECT_TRUE(ParseRecordCodec("ffv1", codec));
    EXPECT_EQ(codec, RecordCodec::Ffv1);
    for (const char* bad : {"", "H264", "vp9", "ffv1 "}) {
        EXPECT_FALSE(ParseRecordCodec(bad, codec)) << bad;
    }
}

}  // namespace
}  // namespace zb
