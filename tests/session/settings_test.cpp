// The window's settings file: what its lines set, what they cannot (one warning each, the rest
// still read), the text it is written as, and a keeper that writes only what the viewer changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "session/settings.h"
#include "session/user_folders.h"

namespace zb {
namespace {

namespace fs = std::filesystem;

Settings With(std::optional<int> volume, std::optional<bool> muted, std::optional<bool> fullscreen,
              std::optional<int> scale, std::optional<std::vector<uint16_t>> menus = {}) {
    Settings s;
    s.volume_percent = volume;
    s.muted = muted;
    s.fullscreen = fullscreen;
    s.scale = scale;
    s.menus = std::move(menus);
    return s;
}

TEST(Settings, LinesSetTheirValuesAndBadOnesAreIgnoredWithAWarning) {
    struct Case {
        const char* what;
        std::string text;
        Settings want;
        std::vector<std::string> warnings;
    };
    const std::vector<uint16_t> gus_auto = {0x0231, 0x2D78, 0x2D78, 0x2D78};
    const Case cases[] = {
        {"empty", "", {}, {}},
        {"every key, spaces, tabs, CRLF and comments",
         "# mine\r\n\tvolume = 70\r\nmuted=1\n  fullscreen =\ttrue  \n\nscale = 3\nmenus = "
         "1,x,x,x\n",
         With(70, true, true, 3, gus_auto),
         {}},
        {"flags in every spelling",
         "muted = off\nfullscreen = yes\n",
         With({}, false, true, {}),
         {}},
        {"the last line for a key wins", "volume = 10\nvolume = 100", With(100, {}, {}, {}), {}},
        {"a bad value keeps what was set before it",
         "volume = 40\nvolume = 101\nscale = 0\nscale = 17\nscale = -1\nscale = 2x\n",
         With(40, {}, {}, {}),
         {"line 2: bad value for volume: '101' (ignored)",
          "line 3: bad value for scale: '0' (ignored)",
          "line 4: bad value for scale: '17' (ignored)",
          "line 5: bad value for scale: '-1' (ignored)",
          "line 6: bad value for scale: '2x' (ignored)"}},
        {"unknown keys, key case, lines without '='",
         "Volume = 5\ncolour = blue\nfullscreen\nmuted = 2\n",
         {},
         {"line 1: unknown key 'Volume' (ignored)", "line 2: unknown key 'colour' (ignored)",
          "line 3: not 'key = value': 'fullscreen' (ignored)",
          "line 4: bad value for muted: '2' (ignored)"}},
        {"menus: start-up keys only, one to four",
         "menus = 5\nmenus = 1,2,3,4,5\nmenus = @3:x\nmenus =\nmenus = ,\n",
         With({}, {}, {}, {}, std::vector<uint16_t>{0x0635}),
         {"line 2: bad value for menus: '1,2,3,4,5' (ignored)",
          "line 3: bad value for menus: '@3:x' (ignored)",
          "line 4: bad value for menus: '' (ignored)",
          "line 5: bad value for menus: ',' (ignored)"}},
        {"bytes that are not printable are escaped, long names cut",
         std::string("k\0\x1b\xff=1\n", 7) + std::string(60, 'a') + " = 1\n",
         {},
         {"line 1: unknown key 'k\\x00\\x1b\\xff' (ignored)",
          "line 2: unknown key '" + std::string(40, 'a') + "...' (ignored)"}},
        {"numbers that do not fit an int",
         "volume = 99999999999999999999\n",
         {},
         {"line 1: bad value for volume: '99999999999999999999' (ignored)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedSettings p = ParseSettings(c.text);
        EXPECT_EQ(p.settings, c.want);
        EXPECT_EQ(p.warnings, c.warnings);
    }
}

TEST(Settings, AFileOfManyBadLinesGetsAFewWarningsAndACount) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "x\n";
    const ParsedSettings p = ParseSettings(text);
    ASSERT_EQ(p.warnings.size(), kMaxSettingsWarnings + 1);
    EXPECT_EQ(p.warnings.back(),
              std::to_string(100 - kMaxSettingsWarnings) + " more lines ignored");
}

TEST(Settings, TheWrittenTextReadsBackAsTheSameSettings) {
    for (const Settings& s :
         {Settings{}, With(0, false, false, 1), With(100, true, true, 16, {{0x0635, 0x2D78}})}) {
        const std::string text = FormatSettings(s);
        EXPECT_EQ(text.rfind("# ", 0), 0u) << text;
        const ParsedSettings p = ParseSettings(text);
        EXPECT_EQ(p.settings, s) << text;
        EXPECT_TRUE(p.warnings.empty()) << text;
    }
    EXPECT_EQ(FormatSettings(With(70, true, false, 3, {{0x0231, 0x2D78, 0x2D78, 0x2D78}})),
              "# zembrola's window settings, written when they change\n"
              "volume = 70\nmuted = 1\nfullscreen = 0\nscale = 3\nmenus = 1,x,x,x\n");
}

class SettingsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zembrola_settings_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

// Only a readable plain file of a sensible size is read; anything else is one warning (a pipe
// is never opened: a read of it could wait for ever).
TEST_F(SettingsFiles, OnlyAPlainFileIsRead) {
    const fs::path missing = dir_ / "missing.conf", folder = dir_ / "folder.conf",
                   fifo = dir_ / "fifo.conf", big = dir_ / "big.conf", good = dir_ / "good.conf";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(big) << std::string(kMaxSettingsBytes + 1, '#');
    std::ofstream(good) << "volume = 30\nbad\n";
    struct Case {
        fs::path path;
        Settings want;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {missing, {}, {}},
        {folder, {}, {folder.string() + ": not a file (ignored)"}},
        {fifo, {}, {fifo.string() + ": not a file (ignored)"}},
        {big, {}, {big.string() + ": larger than 64 KiB (ignored)"}},
        {good,
         With(30, {}, {}, {}),
         {good.string() + ": line 2: not 'key = value': 'bad' (ignored)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const ParsedSettings p = ReadSettingsFile(c.path.string());
        EXPECT_EQ(p.settings, c.want);
        EXPECT_EQ(p.warnings, c.warnings);
    }
}

// The keeper writes when the viewer's settings differ from the run's start (or its last write),
// keeps the file's menus, makes the folder, and says why a write failed.
TEST_F(SettingsFiles, TheKeeperWritesOnlyWhatTheViewerChanged) {
    const std::string file = SettingsFile((dir_ / "config").string());
    EXPECT_EQ(file, (dir_ / "config" / "zembrola" / "zembrola.conf").string());
    EXPECT_EQ(SettingsFile(""), "");
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << "menus = 5,x,x,x\nvolume = 50\n";
    SettingsKeeper keeper(file);
    EXPECT_EQ(keeper.Read(), With(50, {}, {}, {}, {{0x0635, 0x2D78, 0x2D78, 0x2D78}}));
    const ViewerSettings start{
        .volume_percent = 50, .muted = false, .fullscreen = false, .window_scale = 3};
    keeper.Began(start);
    EXPECT_EQ(keeper.Changed(start), "");
    EXPECT_EQ(Read(file), "menus = 5,x,x,x\nvolume = 50\n") << "nothing changed, nothing written";
    ViewerSettings now = start;
    now.volume_percent = 60;
    EXPECT_EQ(keeper.Changed(now), "");
    EXPECT_EQ(Read(file),
              FormatSettings(With(60, false, false, 3, {{0x0635, 0x2D78, 0x2D78, 0x2D78}})));
    now.window_scale = 40;  // a window larger than any --scale
    now.fullscreen = true;
    EXPECT_EQ(keeper.Changed(now), "");
    EXPECT_EQ(ParseSettings(Read(file)).settings.scale, 16);
    EXPECT_EQ(ParseSettings(Read(file)).settings.fullscreen, true);
    for (const auto& e : fs::directory_iterator(fs::path(file).parent_path())) {
        EXPECT_EQ(e.path().filename(), "zembrola.conf") << "a temporary was left";
    }

    // A new file in a new folder; a folder that cannot be made.
    SettingsKeeper fresh(SettingsFile((dir_ / "new" / "config").string()));
    fresh.Began(start);
    EXPECT_EQ(fresh.Changed(now), "");
    EXPECT_TRUE(fs::exists(dir_ / "new" / "config" / "zembrola" / "zembrola.conf"));
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    const std::string blocked = SettingsFile((dir_ / "plain").string());
    SettingsKeeper failing(blocked);
    failing.Began(start);
    ::testing::internal::CaptureStderr();
    const std::string why = failing.Changed(now);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(why.rfind("cannot write " + blocked + ": ", 0), 0u) << why;
    EXPECT_EQ(err, "zembrola: " + why + "\n");
    EXPECT_EQ(Read(dir_ / "plain"), "a file, not a folder");
}

TEST(UserFolders, ConfigFolderFollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* config;
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {"/c", "/h", "/c"},
        {nullptr, "/h", "/h/.config"},
        {"relative/c", "/h", "/h/.config"},  // a relative path does not count
        {"", "/h", "/h/.config"},
        {nullptr, nullptr, ""},
        {"/c", nullptr, "/c"},
    };
    for (const Case& c : cases) {
        const auto env = [&](const char* name) -> const char* {
            if (std::string(name) == "XDG_CONFIG_HOME") return c.config;
            if (std::string(name) == "HOME") return c.home;
            return nullptr;
        };
        EXPECT_EQ(ConfigFolder(env), c.want)
            << (c.config ? c.config : "-") << " " << (c.home ? c.home : "-");
    }
}

TEST(UserFolders, PicturesFolderAsXdgUserDirReadsIt) {
    struct Case {
        const char* what;
        std::string user_dirs;
        std::string home;
        std::string want;
    };
    const Case cases[] = {
        {"no file", "", "/h", "/h/Pictures"},
        {"relative to home",
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/h",
         "/h/Bilder"},
        {"absolute, spaces escaped, CRLF", "XDG_PICTURES_DIR=\"/data/My\\ Pictures\"\r\n", "/h",
         "/data/My Pictures"},
        {"the home itself", "XDG_PICTURES_DIR=\"$HOME\"", "/h", "/h"},
        {"the last line counts", "XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n",
         "/h", "/h/b"},
        {"forms xdg-user-dir does not take", "XDG_PICTURES_DIR=$HOME/a\n", "/h", "/h/Pictures"},
        {"not quoted whole", "XDG_PICTURES_DIR=\"$HOME/a\n", "/h", "/h/Pictures"},
        {"relative", "XDG_PICTURES_DIR=\"Pictures\"\n", "/h", "/h/Pictures"},
        {"$HOMEX is not $HOME", "XDG_PICTURES_DIR=\"$HOMEX/a\"\n", "/h", "/h/Pictures"},
        {"commented out", "#XDG_PICTURES_DIR=\"/x\"\n", "/h", "/h/Pictures"},
        {"no home", "XDG_PICTURES_DIR=\"$HOME/a\"\n", "", ""},
        {"no home, absolute", "XDG_PICTURES_DIR=\"/p\"\n", "", "/p"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PicturesFolderIn(c.user_dirs, c.home), c.want) << c.what;
    }
}

}  // namespace
}  // namespace zb
