/*
 * Loads DDS files through D3DXCreateTextureFromFileExA into a device held in memory and checks the
 * result, the reported image info and the error codes. The fixture writes file bytes to a scratch
 * folder, makes the call and keeps the returned texture, and its teardown checks that no texture
 * or device reference is left over. Successful loads are compared level by level with what the
 * decoder gives for the same bytes, so they test the copy into the texture and the level count
 * more than the decoding. Failing loads are expected to leave a null texture pointer and, except
 * where the device itself fails, to make no texture request.
 */
#include <d3dx8.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/d3dx8/dds_decoder.h"
#include "tests/d3dx8/dds_fixtures.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/memory_device.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace ddstest;
using testsupport::MemoryDevice;
using testsupport::MemoryTexture;

// Owns the scratch folder, the device and at most one loaded texture. A test that loads twice with
// success must release and null texture_ in between, since load() overwrites the pointer.
class TextureFromFile : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes running at once apart. A parameterised test has a
        // slash in its name, which makes a nested folder, hence create_directories rather than
        // create_directory.
        dir_ = testsupport::scratchFolder() /
               ("zt_d3dx8_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The release must come before the two counts below, which would otherwise include the
        // texture the test still holds.
        if (texture_ != nullptr) texture_->Release();
        // Every texture made or abandoned by the loader is gone, and so are its device references.
        EXPECT_EQ(device_.liveTextures(), 0);
        // The one reference left is the fixture's own, as device_ is a plain member.
        EXPECT_EQ(device_.refCount(), 1u);
        std::filesystem::remove_all(dir_);
    }

    // Replaces an earlier file of the same name, so a loop can reuse the path. The temporary
    // stream closes at the end of its statement, so the bytes are in the file before the path is
    // returned.
    std::string write(const Bytes& bytes, const char* name = "tex1.dds") {
        std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    // The call as the program makes it, with the size and level count that can vary.
    HRESULT load(const std::string& path, UINT mipLevels = 0, UINT width = 0, UINT height = 0,
                 D3DXIMAGE_INFO* info = nullptr, D3DFORMAT format = D3DFMT_A8R8G8B8,
                 D3DCOLOR colorKey = 0) {
        // The zero defaults ask for the file's own size, the full mip chain and no colour key. The
        // usage argument is fixed at 0 and the pool at D3DPOOL_MANAGED.
        return D3DXCreateTextureFromFileExA(&device_, path.c_str(), width, height, mipLevels, 0,
                                            format, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR,
                                            D3DX_FILTER_LINEAR, colorKey, info, nullptr, &texture_);
    }

    // The cast holds only for a texture made by device_, which is a MemoryDevice.
    MemoryTexture* texture() { return static_cast<MemoryTexture*>(texture_); }

    std::filesystem::path dir_;
    MemoryDevice device_;
    // The fixture's reference to the loaded texture, or null. A test that releases it must also
    // null it, or TearDown releases it again.
    IDirect3DTexture8* texture_ = nullptr;
};

// Each level of the texture holds exactly what the decoder gives for the same file.
void expectTextureHolds(MemoryTexture* texture, const Bytes& file, UINT levels,
                        D3DCOLOR colorKey = 0) {
    // Decodes the same bytes separately as the reference; levels is 0 for the full chain. A fatal
    // assertion in here ends only this helper, and the calling test goes on.
    DecodedImage image;
    ASSERT_EQ(decodeImage(file, levels, image, colorKey), dds::DdsError::None);
    ASSERT_EQ(texture->GetLevelCount(), image.levels.size());
    for (UINT i = 0; i < image.levels.size(); ++i) {
        const DecodedLevel& level = image.levels[i];
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(i, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, level.width);
        EXPECT_EQ(desc.Height, level.height);
        // Catches a level that the loader locked and did not unlock.
        EXPECT_FALSE(texture->isLocked(i));
        // The decoded pixels are packed by width, while texture rows may carry extra pitch bytes.
        // A loader that copied the image as one block would fail here from the second row on.
        for (UINT y = 0; y < level.height; ++y)
            for (UINT x = 0; x < level.width; ++x)
                ASSERT_EQ(texture->pixel(i, x, y), level.pixels[std::size_t(y) * level.width + x])
                    << "level " << i << " at " << x << ", " << y;
    }
}

TEST_F(TextureFromFile, AtlasGetsAManagedA8R8G8B8TextureWithTheFullChain) {
    // The header's level count is 0 and only the top level is stored, so the other levels have to
    // be built by the load.
    Bytes file = makeFile({256, 256, kA8R8G8B8, 0}, rawPixels(kA8R8G8B8, gradient(256, 256)));
    device_.extraPitchBytes = 12;  // rows of the texture are longer than rows of the image
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(load(write(file), 0, 0, 0, &info), D3D_OK);
    ASSERT_NE(texture_, nullptr);

    ASSERT_EQ(device_.textureRequests.size(), 1u);
    const auto& request = device_.textureRequests[0];
    EXPECT_EQ(request.width, 256u);
    EXPECT_EQ(request.height, 256u);
    // Halving 256 down to 1 gives 256, 128, 64, 32, 16, 8, 4, 2 and 1, which is nine levels.
    EXPECT_EQ(request.levels, 9u);
    EXPECT_EQ(request.usage, 0u);
    EXPECT_EQ(request.format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(request.pool, D3DPOOL_MANAGED);
    EXPECT_EQ(texture()->pool(), D3DPOOL_MANAGED);
    EXPECT_EQ(texture()->GetLevelCount(), 9u);
    expectTextureHolds(texture(), file, 0);

    EXPECT_EQ(info.Width, 256u);
    EXPECT_EQ(info.Height, 256u);
    EXPECT_EQ(info.Depth, 1u);
    // The info describes the file and not the texture: a header count of 0 is reported as one
    // level, though the texture has nine.
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
}

// One source file with the level count asked for, the count the texture must get, and the format
// and level count the image info must report. The last two describe the file and can differ from
// the texture.
struct LoadCase {
    const char* name;
    Bytes file;
    UINT mipLevels;
    UINT expectedLevels;
    D3DFORMAT sourceFormat;
    UINT sourceLevels;
};

// gtest finds this by argument lookup and prints the name in place of the struct's raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// Makes a square file whose levels are stored one after another, largest first. A levels value of
// 1 stores the top level alone. The side must stay above zero after its shifts, or the last levels
// add no pixels.
Bytes rgbWithMips(const PixelFormat& format, std::uint32_t side, std::uint32_t levels) {
    std::vector<std::uint32_t> values;
    // Side 16 with 2 levels gives 256 + 64 = 320 values. The product wraps at 32 bits, and its odd
    // multiplier keeps the values within a level distinct; adding i makes equal positions differ
    // between levels, so a level taken from the wrong place shows up.
    for (std::uint32_t i = 0; i < levels; ++i)
        for (std::uint32_t p = 0; p < (side >> i) * (side >> i); ++p)
            values.push_back(p * 2654435761u + i);
    return makeFile({side, side, format, levels}, rawPixels(format, values));
}

std::vector<LoadCase> loadCases() {
    // A side of 16 gives five levels (16, 8, 4, 2, 1), 8 gives four and 4 gives three. The 20 by
    // 12 image also gives five: 20x12, 10x6, 5x3, 2x1 and 1x1, each side rounding down but not
    // below 1. PartialMips stores two levels and leaves three to be built.
    return {
        {"A8R8G8B8Chain", rgbWithMips(kA8R8G8B8, 16, 1), 0, 5, D3DFMT_A8R8G8B8, 1},
        {"A8R8G8B8TopOnly", rgbWithMips(kA8R8G8B8, 16, 1), 1, 1, D3DFMT_A8R8G8B8, 1},
        {"X8R8G8B8StoredMips", rgbWithMips(kX8R8G8B8, 16, 5), 0, 5, D3DFMT_X8R8G8B8, 5},
        {"R8G8B8PartialMips", rgbWithMips(kR8G8B8, 16, 2), 0, 5, D3DFMT_R8G8B8, 2},
        {"R5G6B5ThreeLevels", rgbWithMips(kR5G6B5, 16, 1), 3, 3, D3DFMT_R5G6B5, 1},
        {"A1R5G5B5", rgbWithMips(kA1R5G5B5, 8, 4), 0, 4, D3DFMT_A1R5G5B5, 4},
        {"A4R4G4B4", rgbWithMips(kA4R4G4B4, 8, 1), D3DX_DEFAULT, 4, D3DFMT_A4R4G4B4, 1},
        {"A8B8G8R8HasNoD3D8Name", rgbWithMips(kA8B8G8R8, 4, 1), 0, 3, D3DFMT_UNKNOWN, 1},
        {"Dxt5", dxt5File(20, 12), 0, 5, D3DFMT_DXT5, 1},
        {"Dxt5TopOnly", dxt5File(20, 12), 1, 1, D3DFMT_DXT5, 1},
    };
}

class LoadFormat : public TextureFromFile, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadFormat, FillsEveryLevelAndReportsTheSource) {
    const LoadCase& c = GetParam();
    // Makes the texture's pitch differ from the packed row size, so the copy has to go row by row.
    device_.extraPitchBytes = 4;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(load(write(c.file), c.mipLevels, 0, 0, &info), D3D_OK);
    ASSERT_NE(texture_, nullptr);
    // The request shows the count the loader worked out itself, before the texture is compared.
    EXPECT_EQ(device_.textureRequests.at(0).levels, c.expectedLevels);
    // The loader takes D3DX_DEFAULT as the full chain, but the reference decode is asked for that
    // with 0.
    expectTextureHolds(texture(), c.file, c.mipLevels == D3DX_DEFAULT ? 0 : c.mipLevels);
    EXPECT_EQ(info.Format, c.sourceFormat);
    EXPECT_EQ(info.MipLevels, c.sourceLevels);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadFormat, testing::ValuesIn(loadCases()),
                         [](const testing::TestParamInfo<LoadCase>& info) {
                             // gtest needs these names to be unique and made of letters, digits or
                             // underscores, so the case names hold no spaces.
                             return std::string(info.param.name);
                         });

TEST_F(TextureFromFile, KeyedTexelsAreTransparentInEveryLevel) {
    // Two stored levels of a keyed colour and others; the levels built below them average the
    // transparent texels in.
    std::vector<std::uint32_t> values;
    // 256 values fill the 16x16 level and 64 the 8x8 one. Indexes divisible by 3 keep the small
    // value i, and the rest get the key colour, so both stored levels mix keyed and other texels.
    for (std::uint32_t i = 0; i < 16 * 16 + 8 * 8; ++i) values.push_back(i % 3 ? 0xFFFF00FF : i);
    Bytes file = makeFile({16, 16, kA8R8G8B8, 2}, rawPixels(kA8R8G8B8, values));
    device_.extraPitchBytes = 8;
    ASSERT_EQ(load(write(file), 0, 0, 0, nullptr, D3DFMT_A8R8G8B8, 0xFFFF00FF), D3D_OK);
    // Texel (1, 0) is index 1, which is not divisible by 3, so it held the key. It must become
    // zero in all four channels and not just in alpha.
    EXPECT_EQ(texture()->pixel(0, 1, 0), 0u);
    expectTextureHolds(texture(), file, 0, 0xFFFF00FF);
}

TEST_F(TextureFromFile, Dxt1AndDxt3ReportTheirFormats) {
    Bytes dxt1, dxt3;
    // One 8-byte block covers the whole 4x4 image with red; the DXT3 block below takes 16 bytes,
    // as it also holds alpha.
    append(dxt1, colorBlock(rgb565(31, 0, 0), 0, 0));
    append(dxt3, dxt3Block(~0ull, rgb565(31, 0, 0), 0, 0));
    for (auto [data, format, fmt] :
         {std::tuple{dxt1, kDxt1, D3DFMT_DXT1}, std::tuple{dxt3, kDxt3, D3DFMT_DXT3}}) {
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(load(write(makeFile({4, 4, format, 0}, data)), 0, 0, 0, &info), D3D_OK);
        EXPECT_EQ(info.Format, fmt);
        // The full 5-bit red value 31 widens to 0xFF, and the alpha is opaque.
        EXPECT_EQ(texture()->pixel(0, 3, 3), 0xFFFF0000u);
        // Level 2 is the 1x1 end of the chain 4, 2, 1. Averaging a solid colour has to leave it
        // unchanged.
        EXPECT_EQ(texture()->pixel(2, 0, 0), 0xFFFF0000u);
        // The next pass overwrites texture_, so this reference has to go first; the null keeps
        // TearDown from releasing it again.
        texture_->Release();
        texture_ = nullptr;
    }
}

TEST_F(TextureFromFile, MissingOrUnreadableFileFailsWithoutTouchingTheDevice) {
    // Starting from a value other than null is what lets the check below prove that the failing
    // call wrote to the pointer.
    texture_ = reinterpret_cast<IDirect3DTexture8*>(&device_);  // stale value must be cleared
    EXPECT_EQ(load((dir_ / "absent.dds").string()), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture_, nullptr);
    // On Linux a folder can be opened for reading and fails only when read, so this is a different
    // path from the absent file.
    EXPECT_EQ(load(dir_.string()), D3DXERR_INVALIDDATA);  // a directory
    EXPECT_EQ(texture_, nullptr);
    EXPECT_TRUE(device_.textureRequests.empty());
}

TEST_F(TextureFromFile, MalformedFilesFailWithInvalidDataAndNoTexture) {
    // Four by four pixels of four bytes make exactly 64 bytes, so the truncated copy below lacks
    // only its last byte.
    Bytes valid = makeFile({4, 4, kA8R8G8B8, 0}, Bytes(64, 1));
    Bytes truncated(valid.begin(), valid.end() - 1);
    Bytes cube = valid;
    setU32(cube, kCaps2, DDSCAPS2_CUBEMAP);
    // A header with no pixel data behind it. 8192 halves to 1 in 14 levels, and the top level
    // alone would need 64 MiB of DXT5 blocks, so the load must fail on the missing data.
    Bytes huge = makeHeader({8192, 8192, kDxt5, 14});
    // An empty file, a cut inside the 128-byte header, a missing last byte, a cube map and a
    // header alone.
    for (const Bytes& file :
         {Bytes{}, Bytes(valid.begin(), valid.begin() + 100), truncated, cube, huge}) {
        EXPECT_EQ(load(write(file)), D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture_, nullptr);
    }
    // Checked once after the loop, so it covers all five files: each was refused before the device
    // was asked for anything.
    EXPECT_TRUE(device_.textureRequests.empty());
}

TEST_F(TextureFromFile, SizesOtherThanTheFilesAreRefusedNotStretched) {
    // 8 x 4 pixels of four bytes make 128 bytes. The file is valid, so only the requested size can
    // cause the refusals.
    std::string path = write(makeFile({8, 4, kA8R8G8B8, 0}, Bytes(128, 7)));
    EXPECT_EQ(load(path, 0, 16, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(load(path, 0, 0, 8), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture_, nullptr);
    EXPECT_TRUE(device_.textureRequests.empty());
    // The file's own size, or the default, is fine.
    ASSERT_EQ(load(path, 1, 8, D3DX_DEFAULT), D3D_OK);
    // The two refused calls made no request, so index 0 belongs to this third call.
    EXPECT_EQ(device_.textureRequests.at(0).height, 4u);
}

TEST_F(TextureFromFile, OtherTextureFormatsAndMissingArgumentsAreInvalidCalls) {
    // The file is valid, so each failure below comes from the one argument that is wrong.
    std::string path = write(makeFile({4, 4, kA8R8G8B8, 0}, Bytes(64, 1)));
    EXPECT_EQ(load(path, 0, 0, 0, nullptr, D3DFMT_R5G6B5), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileExA(nullptr, path.c_str(), 0, 0, 0, 0, D3DFMT_A8R8G8B8,
                                           D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &texture_),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileExA(&device_, nullptr, 0, 0, 0, 0, D3DFMT_A8R8G8B8,
                                           D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &texture_),
              D3DERR_INVALIDCALL);
    // Without a place to return the texture the call must fail before it makes one, since nobody
    // could release it.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(&device_, path.c_str(), 0, 0, 0, 0, D3DFMT_A8R8G8B8,
                                           D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture_, nullptr);
    EXPECT_TRUE(device_.textureRequests.empty());
}

TEST_F(TextureFromFile, DeviceFailuresAreReturnedAndReleaseWhatWasMade) {
    // 16 x 16 pixels of four bytes make 1024 bytes.
    std::string path = write(makeFile({16, 16, kA8R8G8B8, 0}, Bytes(1024, 3)));
    D3DXIMAGE_INFO info{};
    device_.createTextureResult = D3DERR_OUTOFVIDEOMEMORY;
    EXPECT_EQ(load(path, 0, 0, 0, &info), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture_, nullptr);
    EXPECT_EQ(info.Width, 0u);  // not filled on failure
    // Creation has to work again for the loads below to reach the locks.
    device_.createTextureResult = D3D_OK;

    // A lock failing part-way through the chain: the half-filled texture is released.
    for (int level : {0, 3}) {
        device_.lockResult = D3DERR_INVALIDCALL;
        // The chain has levels 0 to 4. Level 0 fails before anything is filled, level 3 after
        // three levels have been.
        device_.failLockLevel = level;
        EXPECT_EQ(load(path), D3DERR_INVALIDCALL) << "level " << level;
        EXPECT_EQ(texture_, nullptr);
        EXPECT_EQ(device_.liveTextures(), 0);
    }
    // One request was refused and two textures were made and then released. The device records a
    // request even when it fails it.
    EXPECT_EQ(device_.textureRequests.size(), 3u);
}

TEST_F(TextureFromFile, AFileLargerThanItsDataLoadsFromTheDataAlone) {
    Bytes file = makeFile({2, 2, kA8R8G8B8, 0},
                          rawPixels(kA8R8G8B8, {0x11111111, 0x22222222, 0x33333333, 0x44444444}));
    // The four pixels take 16 bytes, and the padding after them must neither fail the load nor
    // reach the texture.
    file.resize(file.size() + 100000, 0xAB);
    ASSERT_EQ(load(write(file), 1), D3D_OK);
    // The last of the four pixels, next to the padding.
    EXPECT_EQ(texture()->pixel(0, 1, 1), 0x44444444u);
}

// Files that are not plain DDS files of a sensible size: each is refused before its bytes are
// read (no more memory than a few kilobytes, no texture), and none makes the load wait.
struct OddFile {
    const char* name;
    // Makes the file at the path; returns what must run while the load is made (or nothing).
    std::function<std::function<void(std::atomic<bool>& done)>(const std::filesystem::path&)> make;
};

// Prints the name for gtest, since the function member has no readable form.
void PrintTo(const OddFile& c, std::ostream* os) {
    *os << c.name;
}

// The header of the largest file the decoder accepts, at the start of a file that is one byte
// longer than any accepted file can be; the rest is a hole, so the disk holds only the header.
void writeOversizedSparseFile(const std::filesystem::path& path) {
    Bytes header = makeHeader({dds::kMaxDimension, dds::kMaxDimension, kA8R8G8B8, 14});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    // The stream above is a temporary and already closed, so the header is in place. Growing the
    // file fills the rest with zeros without writing them.
    std::filesystem::resize_file(path, dds::largestFileBytes() + 1);
}

std::vector<OddFile> oddFiles() {
    return {
        {"Fifo",
         [](const std::filesystem::path& path) -> std::function<void(std::atomic<bool>&)> {
             // The lambda returns a value, so a fatal ASSERT cannot be used here.
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             // A writer that offers a valid atlas to whoever opens the FIFO to read it, so a
             // loader that does read it gets a texture instead of an error.
             return [path](std::atomic<bool>& done) {
                 // The returned function runs after make has returned, which is why it holds its
                 // own copy of the path.
                 Bytes atlas = makeFile({4, 4, kA8R8G8B8, 0}, Bytes(64, 1));
                 while (!done) {
                     // With no reader, a blocking open would hang here for good if the loader
                     // leaves the FIFO alone. O_NONBLOCK makes it fail at once, and the loop tries
                     // again until done is set.
                     int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                     if (fd >= 0) {
                         // The reader may close at any moment, so a failed or short write is
                         // expected and its result is ignored.
                         [[maybe_unused]] ssize_t n = ::write(fd, atlas.data(), atlas.size());
                         ::close(fd);
                     }
                     // Keeps the retries from taking a whole core while the load is measured.
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
             };
         }},
        {"LinkToAnEndlessDevice",
         [](const std::filesystem::path& path) -> std::function<void(std::atomic<bool>&)> {
             // Opening the path follows the link to a character device whose reads do not end, so
             // a loader that reads to the end of the file would not return.
             std::filesystem::create_symlink("/dev/zero", path);
             return {};
         }},
        {"Folder",
         [](const std::filesystem::path& path) -> std::function<void(std::atomic<bool>&)> {
             // Here the .dds path itself is a folder.
             std::filesystem::create_directory(path);
             return {};
         }},
        {"LongerThanAnyAcceptedFile",
         [](const std::filesystem::path& path) -> std::function<void(std::atomic<bool>&)> {
             writeOversizedSparseFile(path);
             return {};
         }},
    };
}

class OddFileLoad : public TextureFromFile, public testing::WithParamInterface<OddFile> {};

TEST_P(OddFileLoad, IsRefusedBeforeItIsRead) {
    std::filesystem::path path = dir_ / "tex1.dds";
    // Makes the odd file now; what it returns is empty except for the FIFO.
    auto during = GetParam().make(path);
    // A writer whose reader goes away must not end the test.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    // The helper holds a reference to this flag, so the thread must be joined before the flag goes
    // out of scope.
    std::atomic<bool> done{false};
    std::thread helper;
    // No fatal assertion may stand between here and the join: leaving the test with a joinable
    // thread would terminate the process.
    if (during) helper = std::thread(during, std::ref(done));

    // Made after the file and the thread, so that their setup is not counted.
    testsupport::AllocationCounter counter;
    HRESULT hr = load(path.string());
    // Read straight after the load, before gtest and the cleanup allocate anything.
    std::uint64_t bytes = counter.bytes();
    // The flag must be set before the join, since the FIFO writer loops until it sees it.
    done = true;
    if (helper.joinable()) helper.join();
    // Restored only after the join, as the helper could still be writing to a closed FIFO until
    // then.
    std::signal(SIGPIPE, previous);

    EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture_, nullptr);
    EXPECT_TRUE(device_.textureRequests.empty());
    // The limit is 65536 bytes, far below the file sizes these cases pretend to have.
    EXPECT_LT(bytes, 64u * 1024) << "bytes allocated by the load";
}

INSTANTIATE_TEST_SUITE_P(Files, OddFileLoad, testing::ValuesIn(oddFiles()),
                         [](const testing::TestParamInfo<OddFile>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TextureFromFile, AFileAsLongAsTheLargestAcceptedOneIsStillRead) {
    // The bound is the largest accepted file itself: one byte less than the refused length gets
    // as far as the decoder, which finds the header's levels cut short.
    std::filesystem::path path = dir_ / "tex1.dds";
    // Writes the header and grows the file to one byte over the limit; the next call cuts it to
    // one byte under. Cutting takes bytes from the end, so the header stays whole.
    writeOversizedSparseFile(path);
    std::filesystem::resize_file(path, dds::largestFileBytes() - 1);
    EXPECT_EQ(load(path.string()), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(device_.textureRequests.empty());
}

}  // namespace
