// Debian's mingw-w64 ships no import library for d3d8, so Direct3DCreate8 is taken from the
// system's d3d8.dll at first use and kept, as an import would be. A missing library or entry point
// reads as a failed creation.
#include <windows.h>
#include <d3d8.h>

extern "C" IDirect3D8* WINAPI Direct3DCreate8(UINT SDKVersion) {
    using CreateFunction = IDirect3D8*(WINAPI*)(UINT);
    static const CreateFunction create = []() -> CreateFunction {
        HMODULE library = LoadLibraryA("d3d8.dll");
        if (!library) return nullptr;
        return reinterpret_cast<CreateFunction>(
            reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate8")));
    }();
    return create ? create(SDKVersion) : nullptr;
}
