// The driver loader and the virtual cards of our six driver files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "sound/mse_format.h"
#include "sound_fixture.h"
#include "support/sparse_file.h"

namespace zb::test {
namespace {

// Each test puts a set of driver files in place, loads one through LoadSoundDriver and judges the
// result by the returned status, the settings written back, gSoundKit and Device(). A successful
// load leaves the driver in gSoundKit and the device open until UnloadSoundDriver, so tests that
// load in a loop unload between cases.
class DriverTest : public SoundTest {
  protected:
    // The three references carry the request in and the resolved settings out. Reusing them for a
    // second load passes the first result in as an explicit choice, so set them again wherever
    // auto-detection is meant. The 0 is the driver's start offset within the file.
    uint16_t Load(const std::string& file, uint16_t& port, uint8_t& irq, uint8_t& dma) {
        return LoadSoundDriver(file, 0, 22, 16000, port, irq, dma);
    }
    // Requests auto-detection of all three settings (all bits set) and drops what was resolved,
    // for tests that need only the status.
    uint16_t Load(const std::string& file) {
        uint16_t port = 0xFFFF;
        uint8_t irq = 0xFF, dma = 0xFF;
        return Load(file, port, irq, dma);
    }
    // Replaces stuff/NAME with `bytes` (other drivers stay).
    void ReplaceDriver(const std::string& name, std::vector<uint8_t> bytes) {
        // Starts from the full set each time, so a replacement made by an earlier call does not
        // carry over. A name that matches no driver changes nothing and raises no error.
        Files files = DriverFiles();
        for (auto& [n, b] : files) {
            if (n == "stuff/" + name) b = std::move(bytes);
        }
        SetFiles(std::move(files));
    }
};

// The _in fields are the request, the _out fields what the references must hold afterwards.
// high_dma and format are compared only when status is 0, so the failing rows just fill them with
// 0 and {}.
struct CardCase {
    const char* file;
    uint16_t port_in;
    uint8_t irq_in, dma_in;
    uint16_t status;
    uint16_t port_out;
    uint8_t irq_out, dma_out, high_dma;
    MixFormat format;
};

TEST_F(DriverTest, EachCardResolvesItsSettingsAndMixFormat) {
    const MixFormat sb8_mono{22050, 1, 8, 1}, sb8_stereo{22050, 2, 8, 1};
    const MixFormat sb16{22050, 2, 16, 2}, gus{44100, 2, 16, 2};
    const CardCase cases[] = {
        // Auto-detection finds each card at its factory setting.
        {"STUFF\\GUS.MSE", 0xFFFF, 255, 255, 0, 0x240, 5, 3, 0xFF, gus},
        {"STUFF\\SB1X.MSE", 0xFFFF, 255, 255, 0, 0x220, 7, 1, 0xFF, sb8_mono},
        {"STUFF\\SB2X.MSE", 0xFFFF, 255, 255, 0, 0x220, 7, 1, 0xFF, sb8_mono},
        {"STUFF\\SBPRO.MSE", 0xFFFF, 255, 255, 0, 0x220, 7, 1, 0xFF, sb8_stereo},
        {"STUFF\\SB16.MSE", 0xFFFF, 255, 255, 0, 0x220, 7, 1, 5, sb16},
        // An explicit choice is the card's jumper setting.
        {"STUFF\\SB1X.MSE", 0x250, 11, 3, 0, 0x250, 11, 3, 0xFF, sb8_mono},
        {"STUFF\\SB16.MSE", 0x230, 5, 5, 0, 0x230, 5, 5, 5, sb16},
        {"STUFF\\GUS.MSE", 0x210, 12, 5, 0, 0x210, 12, 5, 5, gus},
        {"STUFF\\GUS.MSE", 0xFFFF, 2, 255, 0, 0x240, 2, 3, 0xFF, gus},
        // The 8-bit cards have no 16-bit DMA channel.
        {"STUFF\\SB1X.MSE", 0xFFFF, 255, 5, 4, 0xFFFF, 255, 5, 0, {}},
        {"STUFF\\SB2X.MSE", 0x220, 7, 5, 4, 0x220, 7, 5, 0, {}},
        {"STUFF\\SBPRO.MSE", 0xFFFF, 255, 5, 4, 0xFFFF, 255, 5, 0, {}},
        {"STUFF\\PAS.MSE", 0xFFFF, 255, 255, 12, 0xFFFF, 255, 255, 0, {}},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " dma " + std::to_string(c.dma_in));
        // Works on copies because the load writes through them. Settings resolve one by one: GUS
        // with 0xFFFF, 2, 255 keeps IRQ 2 and gets port 0x240 and DMA 3. A refused request comes
        // back unchanged: SB1X with DMA 5 gives status 4 and still 0xFFFF, 255, 5.
        uint16_t port = c.port_in;
        uint8_t irq = c.irq_in, dma = c.dma_in;
        ASSERT_EQ(Load(c.file, port, irq, dma), c.status);
        EXPECT_EQ(port, c.port_out);
        EXPECT_EQ(irq, c.irq_out);
        EXPECT_EQ(dma, c.dma_out);
        const SoundKitState& kit = gSoundKit;
        EXPECT_EQ(kit.driver_loaded, c.status == 0);
        EXPECT_EQ(Device()->IsOpen(), c.status == 0);
        if (c.status == 0) {
            EXPECT_EQ(kit.card.high_dma, c.high_dma);
            EXPECT_EQ(kit.card.format, c.format);
            EXPECT_EQ(Device()->Rate(), c.format.rate);
        }
        // Also runs after a refused load, and closes the device so that the next row's IsOpen
        // check reflects its own load.
        UnloadSoundDriver();
        EXPECT_FALSE(gSoundKit.driver_loaded);
        EXPECT_FALSE(Device()->IsOpen());
    }
}

TEST_F(DriverTest, LoaderBindsTheEntryTableToTheDriversBlock) {
    ASSERT_EQ(Load("stuff\\sb16.mse"), 0);  // names match case-insensitively
    const SoundKitState& kit = gSoundKit;
    const auto& image = kit.driver_image;
    ASSERT_GT(image.size(), mse::kEntryCountOffset);
    // A zero segment would let the loop below pass on table words that were simply zero.
    ASSERT_NE(kit.driver_segment, 0);
    // The count byte holds the last entry's index, hence the + 1. Entries are four bytes long, and
    // the word at offset 2 of each must hold the driver's segment.
    const int entries = image[mse::kEntryCountOffset] + 1;
    for (int e = 0; e < entries; ++e) {
        EXPECT_EQ(mse::Get16(&image[mse::kEntryTableOffset + 4 * e + 2]), kit.driver_segment);
    }
    EXPECT_EQ(mse::Get16(&image[mse::kImageSizeOffset]), image.size());
}

// A sound output that cannot be had (no device answers).
class UnopenableDevice final : public AudioDevice {
  public:
    bool Open(int) override { return false; }
    bool IsOpen() const override { return false; }
    int Rate() const override { return 0; }
    void SetSource(AudioSource*) override {}
    void Close() override {}
};

TEST_F(DriverTest, NoAudioDeviceMeansTheCardDoesNotRespond) {
    UseNoHost();
    EXPECT_EQ(Load("STUFF\\SB16.MSE"), 6);
    UseHostWithoutAudio();
    EXPECT_EQ(Load("STUFF\\SB16.MSE"), 6);
    UseHostWith(std::make_unique<UnopenableDevice>());  // the device cannot open its output
    EXPECT_EQ(Load("STUFF\\SB16.MSE"), 6);
    EXPECT_FALSE(gSoundKit.driver_loaded);
}

TEST_F(DriverTest, DamagedDriverFilesGiveTheirStatus) {
    const std::vector<uint8_t> good = DriverFile("SB1X.MSE");
    ASSERT_FALSE(good.empty());
    // Changes one byte in a fresh copy, so damage never adds up between cases. The offset is not
    // checked and must lie inside the file.
    auto with = [&](size_t offset, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[offset] = value;
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    const size_t entry0 = mse::kEntryTableOffset;
    // The first word of entry 0 is the record's offset in the image; the factory IRQ and DMA bytes
    // sit at 5 and 6 from there.
    const size_t card = mse::Get16(&good[entry0]);  // entry 0's record: the card
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t status;
    } cases[] = {
        {"first text", with(mse::kIdent1Offset + 3, 'X'), 10},
        {"second text", with(mse::kIdent2Offset + 20, 0), 10},
        {"image too small for the texts", with(mse::kImageSizeOffset, 80), 10},
        {"shorter than its image", cut(good.size() - 1), 11},
        {"no image size", cut(mse::kImageSizeOffset + 1), 11},
        {"empty file", {}, 11},
        {"entry 0 outside the image", with(entry0 + 1, 0xF0), 6},
        {"entry 0 not the init record", with(entry0, static_cast<uint8_t>(good[entry0] + 1)), 6},
        {"too few entries", with(mse::kEntryCountOffset, 1), 6},
        {"entry table past the image", with(mse::kEntryCountOffset, 200), 6},
        // Auto-detection finds the card at its factory setting, which must be one a card can
        // have (the explicit settings are checked the same way).
        {"factory IRQ past 15", with(card + 5, 16), 2},
        {"factory DMA past 15", with(card + 6, 122), 4},
        {"factory DMA outside the card's mask", with(card + 6, 4), 4},
    };
    for (const Case& c : cases) {
        ReplaceDriver("SB1X.MSE", c.bytes);
        EXPECT_EQ(Load("STUFF\\SB1X.MSE"), c.status) << c.what;
        EXPECT_FALSE(gSoundKit.driver_loaded) << c.what;
        EXPECT_FALSE(Device()->IsOpen()) << c.what;
    }
    EXPECT_EQ(Load("STUFF\\NOSUCH.MSE"), 11) << "a missing file";
    EXPECT_EQ(Load("..\\SB1X.MSE"), 11) << "a name outside the data directory";
    EXPECT_EQ(Load("STUFF\\SB2X.MSE"), 0) << "the other drivers still load";
}

TEST_F(DriverTest, DriverMayStartInsideALargerFile) {
    std::vector<uint8_t> bytes(1000, 0);
    const std::vector<uint8_t> drv = DriverFile("GUS.MSE");
    bytes.insert(bytes.end(), drv.begin(), drv.end());
    ReplaceDriver("GUS.MSE", bytes);
    uint16_t port = 0xFFFF;
    uint8_t irq = 255, dma = 255;
    EXPECT_EQ(LoadSoundDriver("STUFF\\GUS.MSE", 1000, 22, 16000, port, irq, dma), 0);
    EXPECT_EQ(port, 0x240);
    UnloadSoundDriver();
    // At offset 0 the loader meets the zero padding instead of the identification texts, hence 10.
    EXPECT_EQ(LoadSoundDriver("STUFF\\GUS.MSE", 0, 22, 16000, port, irq, dma), 10);
}

// An image's size is a 16-bit word: a file holding more than 65,535 bytes from the image's
// start is no driver file, and is refused before it is read (a file of 4 GiB and more never
// counts at its size modulo 2^32).
TEST_F(DriverTest, AFileLargerThanAnImageIsADiskReadFailure) {
    const std::vector<uint8_t> drv = DriverFile("GUS.MSE");
    // Builds a file of n bytes with the driver at `lead` and zeros elsewhere; n must be at least
    // lead plus the driver's size, or the copy runs past the end.
    auto padded = [&](size_t lead, size_t n) {
        std::vector<uint8_t> b(n, 0);
        std::copy(drv.begin(), drv.end(), b.begin() + static_cast<std::ptrdiff_t>(lead));
        return b;
    };
    // Not reset in the loop: after the first row loads, later rows pass its resolved settings as
    // explicit ones, which the card accepts.
    uint16_t port = 0xFFFF;
    uint8_t irq = 255, dma = 255;
    // The limit counts from the start offset, not from the file's beginning: 1000 + 0xFFFF bytes
    // load from offset 1000, and one byte more gives 11.
    const struct {
        size_t lead, size;
        uint16_t status;
    } cases[] = {
        {0, 0xFFFF, 0}, {0, 0x10000, 11}, {1000, 1000 + 0xFFFF, 0}, {1000, 1000 + 0x10000, 11}};
    for (const auto& c : cases) {
        ReplaceDriver("GUS.MSE", padded(c.lead, c.size));
        EXPECT_EQ(LoadSoundDriver("STUFF\\GUS.MSE", static_cast<uint32_t>(c.lead), 22, 16000, port,
                                  irq, dma),
                  c.status)
            << c.lead << " + " << c.size - c.lead;
        UnloadSoundDriver();
    }

    const ScratchDir scratch("hugemse");
    const auto& dir = scratch.path();
    std::filesystem::create_directories(dir / "stuff");
    // The low 32 bits of this size equal the driver's own size, so a size cut to 32 bits would
    // look like a valid file.
    if (!WriteSparseFile(dir / "stuff" / "GUS.MSE", drv, 4 * kGiB + drv.size())) {
        GTEST_SKIP() << "no sparse files here";
    }
    // Swaps the in-memory files for the real directory, since the sparse file exists only on disk.
    machine.dos.source = MakeDirectorySource(dir);
    EXPECT_EQ(Load("STUFF\\GUS.MSE"), 11);
    EXPECT_FALSE(gSoundKit.driver_loaded);
}

TEST_F(DriverTest, UnloadIsSafeWithoutADriverAndTwice) {
    UnloadSoundDriver();
    ASSERT_EQ(Load("STUFF\\SBPRO.MSE"), 0);
    UnloadSoundDriver();
    UnloadSoundDriver();
    EXPECT_FALSE(gSoundKit.driver_loaded);
    EXPECT_FALSE(Device()->IsOpen());
}

}  // namespace
}  // namespace zb::test
