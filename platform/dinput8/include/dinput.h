// The DirectInput 8 names the program uses: the object, device enumeration and the joystick
// device read in the predefined joystick format. Names, signatures and values are the platform's.
#pragma once

#include <windows.h>

#ifndef DIRECTINPUT_VERSION
// A default only: a program that defines its own value before including this header keeps it, and
// DirectInput8Create accepts exactly 0x0800.
#define DIRECTINPUT_VERSION 0x0800
#endif

#define DI_OK S_OK
// A success code, so SUCCEEDED() is true for it; only a direct comparison tells it from DI_OK.
#define DI_NOEFFECT S_FALSE
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000CL)
#define DIERR_INPUTLOST ((HRESULT)0x8007001EL)
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015L)
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154L)
#define DIERR_UNPLUGGED ((HRESULT)0x80040209L)
// DirectInput8Create returns this when the program asks for a version above 0x0800, and the beta
// code below when it asks for a lower one: 0x0900 gives this, 0x0700 the other.
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047EL)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481L)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAL)
#define DIERR_NOAGGREGATION ((HRESULT)0x80040110L)
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_GENERIC E_FAIL

// Device classes share the EnumDevices filter argument with the device types below. ALL, GAMECTRL
// and GAMEPAD reach the controllers; other values enumerate nothing and still return DI_OK.
#define DI8DEVCLASS_ALL 0
#define DI8DEVCLASS_DEVICE 1
#define DI8DEVCLASS_POINTER 2
#define DI8DEVCLASS_KEYBOARD 3
#define DI8DEVCLASS_GAMECTRL 4

#define DIEDFL_ALLDEVICES 0x00000000
#define DIEDFL_ATTACHEDONLY 0x00000001

#define DI8DEVTYPE_GAMEPAD 0x15
// The subtype goes in the second byte of dwDevType, above the type: 0x15 | (2 << 8) is 0x215. Mask
// with 0xFF before comparing the type.
#define DI8DEVTYPEGAMEPAD_STANDARD 2

// Zero, so a callback that returns FALSE ends the enumeration.
#define DIENUM_STOP 0
#define DIENUM_CONTINUE 1

// The instance passed to an enumeration callback is a local of the loop, so copy what is needed,
// usually guidInstance for CreateDevice, before returning.
struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[MAX_PATH];
    CHAR tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
typedef DIDEVICEINSTANCEA* LPDIDEVICEINSTANCEA;
typedef const DIDEVICEINSTANCEA* LPCDIDEVICEINSTANCEA;
typedef DIDEVICEINSTANCEA DIDEVICEINSTANCE;
typedef LPCDIDEVICEINSTANCEA LPCDIDEVICEINSTANCE;

typedef BOOL(CALLBACK* LPDIENUMDEVICESCALLBACKA)(LPCDIDEVICEINSTANCEA, LPVOID);
#define LPDIENUMDEVICESCALLBACK LPDIENUMDEVICESCALLBACKA

#define DIDF_ABSAXIS 0x00000001

// Maps one device object to a place in the caller's state block: dwOfs is its byte offset there.
struct DIOBJECTDATAFORMAT {
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};
// dwSize and dwObjSize are the sizes of this structure and of one rgodf entry, dwDataSize is the
// size of the state block, and rgodf points to dwNumObjs entries.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    DIOBJECTDATAFORMAT* rgodf;
};
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

// Field order and sizes are fixed by the joystick format: six axes take 24 bytes, sliders 8, POVs
// 16 and buttons 32, making 80. Adding or moving a field would break the offsets.
struct DIJOYSTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};
typedef DIJOYSTATE* LPDIJOYSTATE;

// The predefined joystick format: absolute axes, an 80-byte DIJOYSTATE.
extern const DIDATAFORMAT c_dfDIJoystick;

extern const GUID IID_IDirectInput8A;
// DirectInput8Create refuses this id with DIERR_NOINTERFACE, as only the 8-bit interface is
// offered.
extern const GUID IID_IDirectInput8W;
extern const GUID IID_IDirectInputDevice8A;

// Virtual methods take their slots in declaration order, so callers and implementations must be
// built against the same order.
struct IDirectInputDevice8A : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD cbData, LPVOID lpvData) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT lpdf) = 0;
    virtual HRESULT STDMETHODCALLTYPE Acquire() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unacquire() = 0;
    virtual HRESULT STDMETHODCALLTYPE Poll() = 0;

  protected:
    ~IDirectInputDevice8A() = default;
};
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;
typedef IDirectInputDevice8A IDirectInputDevice8;
typedef LPDIRECTINPUTDEVICE8A LPDIRECTINPUTDEVICE8;

struct IDirectInput8A : public IUnknown {
    // Takes an instance GUID from EnumDevices; a controller detached since then gives
    // DIERR_DEVICENOTREG. A device stays usable after this object is released.
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID rguid,
                                                   LPDIRECTINPUTDEVICE8A* lplpDirectInputDevice,
                                                   LPUNKNOWN pUnkOuter) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumDevices(DWORD dwDevType,
                                                  LPDIENUMDEVICESCALLBACKA lpCallback, LPVOID pvRef,
                                                  DWORD dwFlags) = 0;

  protected:
    ~IDirectInput8A() = default;
};
typedef IDirectInput8A* LPDIRECTINPUT8A;
typedef IDirectInput8A IDirectInput8;
typedef LPDIRECTINPUT8A LPDIRECTINPUT8;

// Needs a current host with input available, otherwise it returns DIERR_GENERIC. On success the
// caller owns the object and must Release() it.
HRESULT WINAPI DirectInput8Create(HINSTANCE hinst, DWORD dwVersion, REFIID riidltf, LPVOID* ppvOut,
                                  LPUNKNOWN punkOuter);
