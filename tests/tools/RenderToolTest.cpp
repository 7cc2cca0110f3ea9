// tavolin-render opens what tavolin-dump opens: a folder with a DICOMDIR, and a folder without one, whose
// files are scanned, so every listed image can be rendered without a display.
#include "tests/support/TestData.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/PresentationFixtures.h"

#include <dcmtk/dcmdata/dcfilefo.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>

using namespace tavolin::fixture;
using tavolin::test::CTempDir;
namespace fs = std::filesystem;

namespace {

// Runs a command; its exit status, and standard output and error in output.
int RunCommand(const std::string& command, std::string& output)
{
    // Standard error is merged into the pipe so that failure messages such as "no series 1" land
    // in output. Output is appended to, so callers clear it between runs.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // A process that does not exit normally gives -1, like a failed popen. Neither matches the 0
    // or 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Checks the PNG signature: all eight bytes must be read, with bytes 1 to 3 spelling "PNG". A
// missing or short file fails because gcount stays below 8.
bool IsPng(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    return in.gcount() == 8 && std::string(magic + 1, 3) == "PNG";
}

// Two 32 × 32 images of the series seriesUID in folder (IM1, IM2, instances <seriesUID>.1 and .2), as
// written by desc.
void SaveTwoImages(const fs::path& folder, const std::string& seriesUID, CImageSpec& desc)
{
    // desc is filled in place so the caller can reuse its series UID and SOP class, as the
    // presentation-state test does.
    desc.rows = desc.columns = 32;
    desc.windows = {{100.0, 200.0}};
    desc.seriesInstanceUID = seriesUID;
    for (int i = 1; i <= 2; ++i) {
        desc.instanceNumber = i;
        // The instance UIDs are seriesUID.1 and seriesUID.2. A presentation state can reference
        // the first by this form.
        desc.sopInstanceUID = seriesUID + "." + std::to_string(i);
        // A failure here ends only this helper; the calling test carries on.
        ASSERT_TRUE(SaveImage((folder / ("IM" + std::to_string(i))).string(), desc));
    }
}

} // namespace

// The images sit in the subfolder "sub" with no DICOMDIR anywhere, so the tool has to scan the
// tree to find them. They form series 0, with its instances at image indices 0 and 1.
TEST(RenderTool, RendersEveryImageOfAFolderWithoutDicomDir)
{
    CTempDir dir;
    CImageSpec desc;
    desc.rows = desc.columns = 32;
    desc.windows = {{100.0, 200.0}};
    desc.seriesInstanceUID = "1.2.826.0.1.3680043.9.7777.1.5";
    for (int i = 1; i <= 2; ++i) {
        desc.instanceNumber = i;
        desc.sopInstanceUID = "1.2.826.0.1.3680043.9.7777.1.5." + std::to_string(i);
        ASSERT_TRUE(SaveImage((dir.path() / "sub" / ("IM" + std::to_string(i))).string(), desc));
    }
    for (int image : {0, 1}) {
        SCOPED_TRACE(image);
        // Each image index gets its own output file, so one run's PNG cannot pass for the other's.
        const fs::path out = dir.path() / ("out" + std::to_string(image) + ".png");
        std::string output;
        EXPECT_EQ(RunCommand(std::string(TAVOLIN_RENDER_EXECUTABLE) + " '" + dir.path().string() +
                                 "' --series 0 --image " + std::to_string(image) + " -o '" + out.string() +
                                 "'",
                             output),
                  0)
            << output;
        EXPECT_TRUE(IsPng(out)) << output;
    }
    // A series the folder does not have, and a folder that does not exist, fail with a message.
    std::string output;
    // The folder holds only series 0, so asking for series 1 must exit with 1 and name the series.
    EXPECT_EQ(RunCommand(std::string(TAVOLIN_RENDER_EXECUTABLE) + " '" + dir.path().string() +
                             "' --series 1 -o '" + (dir.path() / "none.png").string() + "'",
                         output),
              1);
    EXPECT_NE(output.find("no series 1"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(RunCommand(std::string(TAVOLIN_RENDER_EXECUTABLE) + " '" + (dir.path() / "missing").string() +
                             "' --series 0 -o '" + (dir.path() / "none.png").string() + "'",
                         output),
              1);
    // Neither failing run may leave an output file behind.
    EXPECT_FALSE(fs::exists(dir.path() / "none.png"));
}

TEST(RenderTool, RendersTheFrameAsked)
{
    CTempDir dir;
    CImageSpec desc;
    // Builds an 8-bit 16×16 image with three frames. The pixel buffer holds the frames back to
    // back, 256 bytes each, with values frame × 90: 0, 90 and 180.
    desc.rows = desc.columns = 16;
    desc.bitsAllocated = desc.bitsStored = 8;
    desc.numberOfFrames = 3;
    desc.windows = {{100.0, 200.0}};
    for (int frame = 0; frame < 3; ++frame)
        desc.pixels.insert(desc.pixels.end(), 16 * 16, static_cast<uint8_t>(frame * 90));
    ASSERT_TRUE(SaveImage((dir.path() / "IM1").string(), desc));
    auto render = [&](int frame, std::string& output) {
        const fs::path out = dir.path() / ("frame" + std::to_string(frame) + ".png");
        return RunCommand(std::string(TAVOLIN_RENDER_EXECUTABLE) + " '" + dir.path().string() +
                              "' --series 0 --no-overlay --frame " + std::to_string(frame) + " -o '" +
                              out.string() + "'",
                          output);
    };
    std::string output;
    // Both calls share output, so a failure message for frame 2 also carries frame 0's text.
    ASSERT_EQ(render(0, output), 0) << output;
    ASSERT_EQ(render(2, output), 0) << output;
    auto bytes = [&](int frame) {
        std::ifstream in(dir.path() / ("frame" + std::to_string(frame) + ".png"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Frames of different values render differently; a frame the image does not have fails.
    EXPECT_NE(bytes(0), bytes(2));
    output.clear();
    // The last frame index is 2, so frame 3 must fail with status 1.
    EXPECT_EQ(render(3, output), 1);
    EXPECT_NE(output.find("no frame 3"), std::string::npos) << output;
}

TEST(RenderTool, DrawsOverlayPlanesUnlessToldNotTo)
{
    CTempDir dir;
    CImageSpec desc;
    desc.rows = desc.columns = 16;
    desc.bitsAllocated = desc.bitsStored = 8;
    // A uniform value of 60 makes the overlay the only thing that can change the output.
    desc.pixels.assign(16 * 16, 60);
    desc.windows = {{128.0, 256.0}};
    ASSERT_TRUE(SaveImage((dir.path() / "plain" / "IM1").string(), desc));
    // The overlay image comes from the same desc, so it differs from the plain one only by the
    // overlay plane.
    std::unique_ptr<DcmFileFormat> file = MakeImage(desc);
    COverlaySpec overlay;
    overlay.rows = overlay.columns = 4;
    // A 4×4 overlay with all 16 bits set, placed at row and column 6, lies wholly inside the 16×16
    // image.
    overlay.originRow = overlay.originColumn = 6;
    overlay.bits.assign(16, 1);
    PutOverlay(*file->getDataset(), overlay);
    ASSERT_TRUE(SaveFile((dir.path() / "overlay" / "IM1").string(), *file));
    // The output name joins folder, options and extension, for example "overlay--cine.gif", so
    // every run keeps its own file. The fixed --size 64x64 makes byte comparison meaningful.
    // Returns the file's bytes, or an empty string if no file was written.
    auto render = [&](const std::string& folder, const std::string& options,
                      const std::string& extension = ".png") {
        const fs::path out = dir.path() / (folder + options + extension);
        std::string output;
        EXPECT_EQ(RunCommand(std::string(TAVOLIN_RENDER_EXECUTABLE) + " '" + (dir.path() / folder).string() +
                                 "' --series 0 --no-overlay --size 64x64 " + options + " -o '" +
                                 out.string() + "'",
                             output),
                  0)
            << output;
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string plain = render("plain", "");
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(render("overlay", ""), plain);
    // With --no-overlay-planes, the overlay image must render byte for byte the same as the plain
    // one.
    EXPECT_EQ(render("overlay", "--no-overlay-planes"), plain);
    // The same for the frames of a cine.
    const std::string plainCine = render("plain", "--cine", ".gif");
    ASSERT_FALSE(plainCine.empty());
    EXPECT_NE(render("overlay", "--cine", ".gif"), plainCine);
    EXPECT_EQ(render("overlay", "--cine --no-overlay-planes", ".gif"), plainCine);
}

TEST(RenderTool, RendersAnMprPlaneOfAFolderWithoutDicomDir)
{
    CTempDir dir;
    CImageSpec desc;
    desc.rows = desc.columns = 16;
    desc.modality = "CT";
    // Creates four 16×16 axial slices of 1 mm pixels in one frame of reference. They stack along z
    // at 2, 4, 6 and 8 mm, the positions set from 2 × i below.
    desc.pixelSpacing = "1\\1";
    desc.imageOrientationPatient = "1\\0\\0\\0\\1\\0";
    desc.frameOfReferenceUID = "1.2.826.0.1.3680043.9.7777.1.9";
    desc.seriesInstanceUID = "1.2.826.0.1.3680043.9.7777.1.6";
    for (int i = 1; i <= 4; ++i) {
        desc.instanceNumber = i;
        desc.sopInstanceUID = "1.2.826.0.1.3680043.9.7777.1.6." + std::to_string(i);
        desc.imagePositionPatient = "0\\0\\" + std::to_string(2 * i);
        ASSERT_TRUE(SaveImage((dir.path() / ("IM" + std::to_string(i))).string(), desc));
    }
    const fs::path out = dir.path() / "coronal.png";
    std::string output;
    // Only the exit status and the PNG signature are checked here, not the rendered plane.
    EXPECT_EQ(RunCommand(std::string(TAVOLIN_RENDER_EXECUTABLE) + " '" + dir.path().string() +
                             "' --series 0 --mpr coronal --size 200x100 -o '" + out.string() + "'",
                         output),
              0)
        << output;
    EXPECT_TRUE(IsPng(out)) << output;
}

// --pstate applies a presentation state to the images it references, and fails with the library's
// reason for a state it refuses or an image the state does not reference.
TEST(RenderTool, AppliesAPresentationStateOrSaysWhyNot)
{
    CTempDir dir;
    CImageSpec desc;
    // Writes IM1 and IM2 under media and leaves desc holding the series UID and SOP class used in
    // the reference below.
    SaveTwoImages(dir.path() / "media", "1.2.826.0.1.3680043.9.7777.1.6", desc);
    CPresentationSpec state;
    state.identity.rows = state.identity.columns = 32;
    // The state references only instance .1, which is image 0. Image 1, instance .2, is left
    // unreferenced.
    state.references = {{desc.seriesInstanceUID, desc.sopClassUID, "1.2.826.0.1.3680043.9.7777.1.6.1", ""}};
    state.shutterShape = "CIRCULAR";
    // A circular shutter centred at 16,16 with radius 10 on the 32×32 images.
    state.circleCentre[0] = state.circleCentre[1] = 16;
    state.circleRadius = 10;
    ASSERT_TRUE(WritePresentationState((dir.path() / "PR").string(), state));
    // EMPTY is the same state with its references removed.
    CPresentationSpec empty = state;
    empty.references.clear();
    ASSERT_TRUE(WritePresentationState((dir.path() / "EMPTY").string(), empty));
    struct CCase {
        const char* state;
        int image;
        int status;
        const char* message;
    };
    // Each case gives the state file, the image index, the expected exit status and a substring of
    // the output. The empty substring of the first case is found in any output. No file named
    // MISSING is written.
    const CCase cases[] = {{"PR", 0, 0, ""},
                           {"PR", 1, 1, "does not reference this image"},
                           {"EMPTY", 0, 1, "refused"},
                           {"MISSING", 0, 1, "cannot apply presentation state"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.image));
        const fs::path out = dir.path() / "out.png";
        // Removing out.png first stops a PNG left by an earlier case from passing the IsPng check.
        fs::remove(out);
        std::string output;
        EXPECT_EQ(RunCommand(std::string(TAVOLIN_RENDER_EXECUTABLE) + " '" + (dir.path() / "media").string() +
                                 "' --series 0 --image " + std::to_string(c.image) + " --pstate '" +
                                 (dir.path() / c.state).string() + "' -o '" + out.string() + "'",
                             output),
                  c.status)
            << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        if (c.status == 0) {
            EXPECT_TRUE(IsPng(out)) << output;
        }
    }
}
