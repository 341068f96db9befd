// libFuzzer entry for the DDS decoder, through the loader's own steps (header, stored levels, box
// filter). Besides the sanitizers' own checks, a decoded image must agree with its header and a
// refused file must leave no image behind.
#include <algorithm>
#include <cstdlib>

#include "platform/d3dx8/dds_decoder.h"
#include "tests/d3dx8/dds_fixtures.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check(std::span<const std::uint8_t> file, std::uint32_t levels, std::uint32_t colorKey) {
    ddstest::DecodedImage image;
    dds::DdsError error = ddstest::decodeImage(file, levels, image, colorKey);
    if (error != dds::DdsError::None) {
        require(image.levels.empty());
        return;
    }
    const dds::DdsDescription& d = image.description;
    require(d.width >= 1 && d.width <= dds::kMaxDimension);
    require(d.height >= 1 && d.height <= dds::kMaxDimension);
    require(d.dataBytes <= file.size() - dds::kHeaderBytes);
    std::uint32_t chain = dds::fullChainLength(d.width, d.height);
    require(d.levelCount >= 1 && d.levelCount <= chain);
    require(image.levels.size() == (levels == 0 ? chain : levels));
    for (std::size_t i = 0; i < image.levels.size(); ++i) {
        const ddstest::DecodedLevel& level = image.levels[i];
        require(level.width == std::max<std::uint32_t>(1, d.width >> i));
        require(level.height == std::max<std::uint32_t>(1, d.height >> i));
        require(level.pixels.size() == std::size_t(level.width) * level.height);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> file(data, size);
    // The loader's request (a full chain, no key), and the top level alone with a colour key.
    check(file, 0, 0);
    check(file, 1, 0xFF000000);
    return 0;
}
