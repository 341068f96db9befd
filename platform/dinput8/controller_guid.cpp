/*
 * Turns a controller id into an instance or product GUID by writing it into Data1 of a fixed mark,
 * and recovers the id from an instance GUID.
 */
#include "platform/dinput8/controller_guid.h"

namespace dinput8 {

namespace {

constexpr GUID kInstanceMark = {0, 0x5A54, 0x4A53, {'H', 'O', 'S', 'T', 'P', 'A', 'D', 0}};
// Differs from the instance mark in the last byte alone, which keeps product GUIDs from being
// accepted as instances.
constexpr GUID kProductMark = {0, 0x5A54, 0x4A53, {'H', 'O', 'S', 'T', 'P', 'A', 'D', 1}};

GUID marked(GUID mark, uint32_t id) {
    mark.Data1 = id;
    return mark;
}

}  // namespace

GUID instanceGuidOf(uint32_t controllerId) {
    return marked(kInstanceMark, controllerId);
}

GUID productGuidOf(uint32_t controllerId) {
    return marked(kProductMark, controllerId);
}

std::optional<uint32_t> controllerIdOf(REFGUID instanceGuid) {
    // Rebuilds the full GUID from the candidate's Data1, so one comparison checks all the other
    // fields.
    if (!IsEqualGUID(marked(kInstanceMark, instanceGuid.Data1), instanceGuid)) return std::nullopt;
    return instanceGuid.Data1;
}

}  // namespace dinput8
