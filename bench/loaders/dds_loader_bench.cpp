// The atlas's load: a 256 × 256 file decoded to A8R8G8B8 with its full mip chain, uncompressed
// and DXT5, and the whole D3DXCreateTextureFromFileExA call from a file onto a memory device.
#include <benchmark/benchmark.h>
#include <d3dx8.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/d3dx8/dds_decoder.h"
#include "tests/d3dx8/dds_fixtures.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/memory_device.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace ddstest;

// The last header field, 0, leaves the mip count unset, and pixels are supplied for the top level
// alone, so a full chain has to be built by the decoder.
Bytes atlasFile() {
    return makeFile({256, 256, kA8R8G8B8, 0}, rawPixels(kA8R8G8B8, gradient(256, 256)));
}

// The file is built once, before the timed loop, and each pass decodes into a fresh image, so
// allocating and freeing the output is part of the time. A levels value of 1 stops at the top
// level; 0 asks for the full chain.
void decode(benchmark::State& state, const Bytes& file, std::uint32_t levels) {
    for (auto _ : state) {
        DecodedImage image;
        if (decodeImage(file, levels, image) != dds::DdsError::None) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.levels.back().pixels.data());
    }
    // Throughput counts file bytes, not pixels: DXT5 takes one byte a pixel against four for
    // A8R8G8B8, so the rates of the two formats do not compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}

void BM_DecodeA8R8G8B8_256_TopLevel(benchmark::State& state) {
    decode(state, atlasFile(), 1);
}
BENCHMARK(BM_DecodeA8R8G8B8_256_TopLevel);

void BM_DecodeA8R8G8B8_256_FullChain(benchmark::State& state) {
    decode(state, atlasFile(), 0);
}
BENCHMARK(BM_DecodeA8R8G8B8_256_FullChain);

void BM_DecodeDxt5_256_FullChain(benchmark::State& state) {
    decode(state, dxt5File(256, 256), 0);
}
BENCHMARK(BM_DecodeDxt5_256_FullChain);

// Reading the file, decoding, creating the texture and copying nine levels at the device's pitch.
void BM_LoadAtlasFromFile(benchmark::State& state) {
    // The process id keeps benchmark processes running at once from sharing a file.
    std::filesystem::path path =
        testsupport::scratchFolder() / ("zt_bench_atlas_" + std::to_string(::getpid()) + ".dds");
    Bytes file = atlasFile();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    testsupport::MemoryDevice device;
    for (auto _ : state) {
        IDirect3DTexture8* texture = nullptr;
        // Zero width and height take the size from the file, and zero mip levels ask for the full
        // chain: 256 down to 1 makes nine.
        HRESULT hr = D3DXCreateTextureFromFileExA(
            &device, path.c_str(), 0, 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR,
            D3DX_FILTER_LINEAR, 0, nullptr, nullptr, &texture);
        if (FAILED(hr)) {
            state.SkipWithError("load failed");
            break;
        }
        texture->Release();
    }
    // Reached after a failed load too, since the break leaves only the loop.
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadAtlasFromFile);

// The largest file the loader accepts, 8192 x 8192 A8R8G8B8, with the full chain of 14 levels
// stored (state.range(0) == 14) or the top level alone and the chain built (1). Memory is the
// figure here: the C++ heap's peak during the call against the file's and the texture's bytes.
void BM_LoadLargestFile(benchmark::State& state) {
    const auto stored = std::uint32_t(state.range(0));
    std::filesystem::path path = testsupport::scratchFolder() / "largest.dds";
    std::uint64_t fileBytes = dds::kHeaderBytes;
    {
        // The enclosing block closes the stream, so the whole file is on disk before the first
        // load.
        std::ofstream out(path, std::ios::binary);
        Bytes header = makeHeader(
            {dds::kMaxDimension, dds::kMaxDimension, kA8R8G8B8, stored == 1 ? 0 : stored});
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
        // One row of 8192 texels, 32 KiB, serves every level; smaller levels write only its first
        // side entries.
        std::vector<std::uint32_t> row(dds::kMaxDimension);
        for (std::uint32_t level = 0; level < stored; ++level) {
            std::uint32_t side = dds::kMaxDimension >> level;
            for (std::uint32_t y = 0; y < side; ++y) {
                for (std::uint32_t x = 0; x < side; ++x) row[x] = x * 2654435761u ^ y;
                out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(side) * 4);
            }
            fileBytes += std::uint64_t(side) * side * 4;
        }
    }
    std::uint64_t textureBytes = 0;
    // The texture gets all 14 levels whichever file is loaded: 357,913,940 bytes, about 341.3 MiB.
    // Halving 1 gives 0, which ends the loop.
    for (std::uint64_t side = dds::kMaxDimension; side >= 1; side /= 2)
        textureBytes += side * side * 4;

    testsupport::MemoryDevice device;
    std::uint64_t peak = 0;
    for (auto _ : state) {
        // Heap already in use is subtracted below, so the peak covers only what the call adds.
        std::uint64_t before = testsupport::bytesInUse();
        testsupport::resetPeakBytesInUse();
        IDirect3DTexture8* texture = nullptr;
        HRESULT hr = D3DXCreateTextureFromFileExA(
            &device, path.c_str(), 0, 0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_LINEAR,
            D3DX_FILTER_LINEAR, 0, nullptr, nullptr, &texture);
        // Taken before the texture is released; the worst iteration is kept.
        peak = std::max(peak, testsupport::peakBytesInUse() - before);
        if (FAILED(hr)) {
            state.SkipWithError("load failed");
            break;
        }
        texture->Release();
    }
    std::filesystem::remove(path);
    constexpr double kMiB = 1024.0 * 1024.0;
    state.counters["file_MiB"] = double(fileBytes) / kMiB;
    state.counters["texture_MiB"] = double(textureBytes) / kMiB;
    state.counters["peak_MiB"] = double(peak) / kMiB;
    state.counters["peak_per_file_and_texture"] = double(peak) / double(fileBytes + textureBytes);
}
// Fixes three iterations instead of letting the library repeat these very large loads until its
// minimum time is met.
BENCHMARK(BM_LoadLargestFile)->Arg(14)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
