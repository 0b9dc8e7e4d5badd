// DirectInput 7, the part the program uses: the system mouse in buffered
// mode. Data arrive from the backend's mouse events (SDL or scripted input)
// and flow only while the device is acquired; a foreground device loses its
// acquisition when the program leaves the foreground.
#pragma once

#include "platform/wintypes.h"

#define DIRECTINPUT_VERSION 0x0700

// ---- Results -----------------------------------------------------------------
#define DI_OK S_OK
#define DI_NOTATTACHED S_FALSE
#define DI_BUFFEROVERFLOW S_FALSE
#define DI_PROPNOEFFECT S_FALSE
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047E)
#define DIERR_BETADIRECTINPUTVERSION ((HRESULT)0x80070481)
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_GENERIC E_FAIL
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154)
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015)
#define DIERR_ACQUIRED ((HRESULT)0x800700AA)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000C)
#define DIERR_INPUTLOST ((HRESULT)0x8007001E)
#define DIERR_OTHERAPPHASPRIO ((HRESULT)0x80070005)
#define DIERR_NOTBUFFERED ((HRESULT)0x80040207)
#define DIERR_NOAGGREGATION ((HRESULT)0x80040110)
#define DIERR_UNSUPPORTED E_NOTIMPL

// ---- Cooperative levels --------------------------------------------------------
#define DISCL_EXCLUSIVE 0x00000001
#define DISCL_NONEXCLUSIVE 0x00000002
#define DISCL_FOREGROUND 0x00000004
#define DISCL_BACKGROUND 0x00000008

// ---- Data formats --------------------------------------------------------------
typedef struct _DIOBJECTDATAFORMAT {
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
} DIOBJECTDATAFORMAT, *LPDIOBJECTDATAFORMAT;

typedef struct _DIDATAFORMAT {
    DWORD dwSize;      // of this structure
    DWORD dwObjSize;   // of DIOBJECTDATAFORMAT
    DWORD dwFlags;     // DIDF_*
    DWORD dwDataSize;  // of the device state record
    DWORD dwNumObjs;
    LPDIOBJECTDATAFORMAT rgodf;
} DIDATAFORMAT, *LPDIDATAFORMAT;
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

#define DIDF_ABSAXIS 0x00000001
#define DIDF_RELAXIS 0x00000002

// The predefined mouse format: relative x, y and wheel, four buttons.
typedef struct _DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
} DIMOUSESTATE, *LPDIMOUSESTATE;
extern const DIDATAFORMAT c_dfDIMouse;

// Offsets of the mouse's objects in DIMOUSESTATE, as they appear in dwOfs.
#define DIMOFS_X 0
#define DIMOFS_Y 4
#define DIMOFS_Z 8
#define DIMOFS_BUTTON0 12
#define DIMOFS_BUTTON1 13
#define DIMOFS_BUTTON2 14
#define DIMOFS_BUTTON3 15

// ---- Buffered data ---------------------------------------------------------------
typedef struct _DIDEVICEOBJECTDATA {
    DWORD dwOfs;        // which object: DIMOFS_*
    DWORD dwData;       // axes: signed relative count; buttons: 0x80 pressed, 0 released
    DWORD dwTimeStamp;  // ms, timeGetTime's clock
    DWORD dwSequence;   // rises by one per event
} DIDEVICEOBJECTDATA, *LPDIDEVICEOBJECTDATA;

// GetDeviceData flags
#define DIGDD_PEEK 0x00000001

// ---- Properties ------------------------------------------------------------------
typedef struct _DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
} DIPROPHEADER, *LPDIPROPHEADER;
typedef const DIPROPHEADER* LPCDIPROPHEADER;

typedef struct _DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
} DIPROPDWORD, *LPDIPROPDWORD;

#define DIPH_DEVICE 0
#define DIPH_BYOFFSET 1

// Property identifiers are GUID references.
extern const GUID DIPROP_BUFFERSIZE_GUID;
#define DIPROP_BUFFERSIZE DIPROP_BUFFERSIZE_GUID

// ---- Devices and interfaces ------------------------------------------------------
extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInputA;
extern const GUID IID_IDirectInputDeviceA;

struct IDirectInputDeviceA : IUnknown {
    virtual HRESULT SetDataFormat(LPCDIDATAFORMAT format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetEventNotification(HANDLE event) = 0;
    virtual HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) = 0;
    virtual HRESULT GetProperty(REFGUID property, LPDIPROPHEADER header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // Takes up to *inOut buffered entries, oldest first (removing them unless
    // DIGDD_PEEK); *inOut receives how many. A null data pointer discards them.
    virtual HRESULT GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA data, LPDWORD inOut,
                                  DWORD flags) = 0;
    // The motion summed since the last call and the buttons held, in the data format.
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
};
typedef IDirectInputDeviceA* LPDIRECTINPUTDEVICEA;

struct IDirectInputA : IUnknown {
    virtual HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICEA* out, LPUNKNOWN outer) = 0;
};
typedef IDirectInputA* LPDIRECTINPUTA;

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer);
