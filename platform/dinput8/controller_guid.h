// A host controller's instance GUID: the controller id in Data1 under a fixed mark, so that
// CreateDevice can tell one of ours from any other GUID.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace dinput8 {

GUID instanceGuidOf(uint32_t controllerId);
GUID productGuidOf(uint32_t controllerId);
std::optional<uint32_t> controllerIdOf(REFGUID instanceGuid);

}  // namespace dinput8
