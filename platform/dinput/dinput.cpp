// DirectInput's system mouse in buffered mode. The device listens to the
// backend's mouse events; while acquired it turns them into buffered entries
// (x and y as separate relative counts, buttons as 0x80 or 0, the wheel as
// its count) in a buffer of DIPROP_BUFFERSIZE entries that keeps the oldest
// and drops newer events when full. A foreground device loses its
// acquisition when the program leaves the foreground; the next read then
// reports DIERR_INPUTLOST until it is acquired again.
#include "platform/dinput.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>

#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/win32.h"

const GUID GUID_SysMouse = {0x7a670101, 0x5d1e, 0x4c3a, {0x9e, 0x21, 0x6d, 0x6f, 0x75, 0x73, 0x65, 0x00}};
const GUID IID_IDirectInputA = {0x7a670102, 0x5d1e, 0x4c3a, {0x9e, 0x21, 0x64, 0x69, 0x6e, 0x70, 0x75, 0x74}};
const GUID IID_IDirectInputDeviceA = {0x7a670103, 0x5d1e, 0x4c3a, {0x9e, 0x21, 0x64, 0x65, 0x76, 0x69, 0x63, 0x65}};
const GUID DIPROP_BUFFERSIZE_GUID = {0x7a670104, 0x5d1e, 0x4c3a, {0x9e, 0x21, 0x62, 0x75, 0x66, 0x73, 0x69, 0x7a}};

namespace {

// Object types in the mouse format's table: relative axes and push buttons.
constexpr DWORD kRelativeAxis = 0x00000001;
constexpr DWORD kPushButton = 0x00000004;

// Row order matters: IsMouseFormat compares a caller's table with this one index by index.
DIOBJECTDATAFORMAT mouseObjects[7] = {
    {nullptr, DIMOFS_X, kRelativeAxis, 0},       {nullptr, DIMOFS_Y, kRelativeAxis, 0},
    {nullptr, DIMOFS_Z, kRelativeAxis, 0},       {nullptr, DIMOFS_BUTTON0, kPushButton, 0},
    {nullptr, DIMOFS_BUTTON1, kPushButton, 0},   {nullptr, DIMOFS_BUTTON2, kPushButton, 0},
    {nullptr, DIMOFS_BUTTON3, kPushButton, 0},
};

}  // namespace

// The object count of 7 has to agree with both the table's length and the loop bound in
// IsMouseFormat.
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                  sizeof(DIMOUSESTATE), 7, mouseObjects};

namespace {

// Accepts the shared format by address, or a caller's own copy by content. Of each object only the
// offset is compared, so a different type or GUID pointer in a row passes, but the same offsets in
// another order do not.
bool IsMouseFormat(LPCDIDATAFORMAT format) {
    if (format == &c_dfDIMouse) return true;
    if (format->dwSize != sizeof(DIDATAFORMAT) || format->dwObjSize != sizeof(DIOBJECTDATAFORMAT) ||
        format->dwFlags != DIDF_RELAXIS || format->dwDataSize != sizeof(DIMOUSESTATE) ||
        format->dwNumObjs != 7 || format->rgodf == nullptr)
        return false;
    for (int n = 0; n < 7; ++n)
        if (format->rgodf[n].dwOfs != mouseObjects[n].dwOfs) return false;
    return true;
}

// Moves between three states: unacquired, acquired, and lost (acquired_ false, inputLost_ true).
// Settings may change only outside the acquired state. Each event feeds two independent views, the
// entry buffer and state_, so reading one does not consume the other.
class SystemMouse final : public IDirectInputDeviceA, public zg::MouseListener {
public:
    SystemMouse() { zg::AddMouseListener(this); }
    // The backend was given a plain pointer to this object, so it must be withdrawn before the
    // object goes away.
    ~SystemMouse() override { zg::RemoveMouseListener(this); }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!(riid == IID_IDirectInputDeviceA)) return E_NOINTERFACE;
        // The caller receives its own reference and must release it. The cast that follows selects
        // the interface base, since the class also derives from MouseListener.
        AddRef();
        *out = static_cast<IDirectInputDeviceA*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count is kept in a local because references_ no longer exists once the object has
        // deleted itself.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetDataFormat(LPCDIDATAFORMAT format) override {
        // A forced failure returns before anything is changed, so the earlier settings stay in
        // force; the other setters do the same.
        if (zg::ShouldFail("IDirectInputDeviceA::SetDataFormat")) return DIERR_GENERIC;
        if (acquired_) return DIERR_ACQUIRED;
        if (format == nullptr || !IsMouseFormat(format)) return DIERR_INVALIDPARAM;
        formatSet_ = true;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (zg::ShouldFail("IDirectInputDeviceA::SetCooperativeLevel")) return DIERR_GENERIC;
        const DWORD exclusivity = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        if (flags & ~DWORD{0x0F}) return DIERR_INVALIDPARAM;
        // Exactly one flag of each pair must be given. With both set, the masked value equals
        // neither flag, and with none set it is 0, so both cases are rejected here and in the
        // focus test.
        if (exclusivity != DISCL_EXCLUSIVE && exclusivity != DISCL_NONEXCLUSIVE) return DIERR_INVALIDPARAM;
        if (focus != DISCL_FOREGROUND && focus != DISCL_BACKGROUND) return DIERR_INVALIDPARAM;
        if (focus == DISCL_FOREGROUND && window == nullptr) return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_ACQUIRED;
        cooperation_ = flags;
        window_ = window;
        return DI_OK;
    }

    HRESULT SetEventNotification(HANDLE event) override {
        if (zg::ShouldFail("IDirectInputDeviceA::SetEventNotification")) return DIERR_GENERIC;
        if (acquired_) return DIERR_ACQUIRED;
        event_ = event;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override {
        if (zg::ShouldFail("IDirectInputDeviceA::SetProperty")) return DIERR_GENERIC;
        if (header == nullptr) return DIERR_INVALIDPARAM;
        if (!(property == DIPROP_BUFFERSIZE)) return DIERR_UNSUPPORTED;
        // The header must declare the full DIPROPDWORD size before the cast below may reach dwData
        // behind it.
        if (!IsDeviceDwordHeader(*header)) return DIERR_INVALIDPARAM;
        // Keeping the capacity fixed while acquired means it cannot drop below the number of
        // entries already queued.
        if (acquired_) return DIERR_ACQUIRED;
        bufferSize_ = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }

    HRESULT GetProperty(REFGUID property, LPDIPROPHEADER header) override {
        if (header == nullptr) return DIERR_INVALIDPARAM;
        if (!(property == DIPROP_BUFFERSIZE)) return DIERR_UNSUPPORTED;
        if (!IsDeviceDwordHeader(*header)) return DIERR_INVALIDPARAM;
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = bufferSize_;
        return DI_OK;
    }

    HRESULT Acquire() override {
        if (zg::ShouldFail("IDirectInputDeviceA::Acquire")) return DIERR_OTHERAPPHASPRIO;
        if (!formatSet_) return DIERR_INVALIDPARAM;
        if (acquired_) return S_FALSE;
        // A foreground device is dropped by the focus-loss callback. If the program is already
        // inactive that callback has passed, so the acquisition is refused here instead.
        if (Foreground() && !zg::IsAppActive()) return DIERR_OTHERAPPHASPRIO;
        acquired_ = true;
        // Each acquisition starts empty: no old entries, overflow mark or movement carry over. A
        // button already held down reads as up until its next event. Only sequence_ runs on.
        inputLost_ = false;
        overflowed_ = false;
        buffer_.clear();
        state_ = DIMOUSESTATE{};
        return DI_OK;
    }

    HRESULT Unacquire() override {
        // A lost device still counts as something to undo: the call returns DI_OK, and later reads
        // report DIERR_NOTACQUIRED instead of DIERR_INPUTLOST.
        if (!acquired_ && !inputLost_) return DI_NOEFFECT;
        acquired_ = false;
        inputLost_ = false;
        buffer_.clear();
        return DI_OK;
    }

    // Copies out the oldest entries and removes them unless DIGDD_PEEK is given. A null data
    // pointer skips the copy, so without the peek flag the call discards entries and reports how
    // many.
    HRESULT GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA data, LPDWORD inOut,
                          DWORD flags) override {
        if (inOut == nullptr) return DIERR_INVALIDPARAM;
        // The capacity is saved before the count is zeroed, so every error return below reports no
        // entries.
        const DWORD room = *inOut;
        *inOut = 0;
        if (zg::ShouldFail("IDirectInputDeviceA::GetDeviceData")) return DIERR_GENERIC;
        if (objectDataSize != sizeof(DIDEVICEOBJECTDATA) || (flags & ~DWORD{DIGDD_PEEK}))
            return DIERR_INVALIDPARAM;
        // Must come before the acquired_ test: losing focus clears acquired_ too, and the loss
        // would otherwise show as DIERR_NOTACQUIRED.
        if (inputLost_) return DIERR_INPUTLOST;
        if (!acquired_) return DIERR_NOTACQUIRED;
        if (bufferSize_ == 0) return DIERR_NOTBUFFERED;
        // With 10 entries queued and room for 4, 4 are delivered and 6 stay for the next call.
        const DWORD count = std::min<DWORD>(room, static_cast<DWORD>(buffer_.size()));
        if (data != nullptr) std::copy_n(buffer_.begin(), count, data);
        // Taken before the mark is cleared below. The overflow is thus reported by one removing
        // read, while peeks leave it standing.
        const HRESULT result = overflowed_ ? DI_BUFFEROVERFLOW : DI_OK;
        if (!(flags & DIGDD_PEEK)) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + count);
            overflowed_ = false;
        }
        *inOut = count;
        return result;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override {
        if (data == nullptr || size != sizeof(DIMOUSESTATE)) return DIERR_INVALIDPARAM;
        if (inputLost_) return DIERR_INPUTLOST;
        if (!acquired_) return DIERR_NOTACQUIRED;
        std::memcpy(data, &state_, sizeof state_);
        // Axes restart from zero after each read, as they hold relative movement; the buttons keep
        // their last known position.
        state_.lX = state_.lY = state_.lZ = 0;
        return DI_OK;
    }

    // From the backend: every mouse event that reaches the program.
    void OnMouseEvent(const zg::MouseEvent& event) override {
        if (!acquired_) return;
        bool added = false;
        switch (event.kind) {
            case zg::MouseEvent::Motion:
                // One motion can yield two entries with the same time stamp. A dx of -3 is stored
                // as 0xFFFFFFFD, which the reader turns back by casting to a signed type. A zero
                // axis adds nothing.
                if (event.dx != 0) added |= Add(DIMOFS_X, static_cast<DWORD>(event.dx), event.time);
                if (event.dy != 0) added |= Add(DIMOFS_Y, static_cast<DWORD>(event.dy), event.time);
                state_.lX = Accumulate(state_.lX, event.dx);
                state_.lY = Accumulate(state_.lY, event.dy);
                break;
            case zg::MouseEvent::Button:
                // Also guards the index into rgbButtons below.
                if (event.button < 0 || event.button > 3) return;
                added = Add(static_cast<DWORD>(DIMOFS_BUTTON0 + event.button), event.down ? 0x80u : 0u,
                            event.time);
                state_.rgbButtons[event.button] = event.down ? 0x80 : 0;
                break;
            case zg::MouseEvent::Wheel:
                if (event.wheel != 0) added = Add(DIMOFS_Z, static_cast<DWORD>(event.wheel), event.time);
                state_.lZ = Accumulate(state_.lZ, event.wheel);
                break;
        }
        // Signalled once per mouse event even if it produced two entries, and not at all when
        // every entry was dropped.
        if (added && event_ != nullptr) SetEvent(event_);
    }

    void OnFocusChange(bool active) override {
        // Regaining the foreground does not reacquire; the program has to call Acquire itself.
        // Background devices ignore focus altogether.
        if (active || !acquired_ || !Foreground()) return;
        acquired_ = false;
        inputLost_ = true;
        buffer_.clear();
    }

private:
    static constexpr HRESULT DI_NOEFFECT = S_FALSE;

    static bool IsDeviceDwordHeader(const DIPROPHEADER& header) {
        return header.dwSize == sizeof(DIPROPDWORD) && header.dwHeaderSize == sizeof(DIPROPHEADER) &&
               header.dwHow == DIPH_DEVICE && header.dwObj == 0;
    }

    // The movement since the last state read; it saturates at the ends of
    // LONG instead of overflowing when the events add up past them.
    static LONG Accumulate(LONG total, long long delta) {
        // The sum is formed in 64 bits so it can pass the range of LONG before being clamped:
        // 2147483647 plus 5 stays 2147483647.
        const long long sum = static_cast<long long>(total) + delta;
        return static_cast<LONG>(std::clamp<long long>(sum, std::numeric_limits<LONG>::min(),
                                                        std::numeric_limits<LONG>::max()));
    }

    // SetCooperativeLevel admits exactly one focus flag, so a missing background flag means
    // foreground.
    bool Foreground() const { return (cooperation_ & DISCL_BACKGROUND) == 0; }

    // Appends an entry; when the buffer is full the event is lost and the
    // next read reports the overflow. True when something became readable.
    bool Add(DWORD offset, DWORD value, DWORD time) {
        // Counted before the capacity test, so a dropped event leaves a gap: with room for two,
        // entries 1 and 2 are kept, 3 is lost, and the next one stored after a read is 4.
        ++sequence_;
        // Without a buffer nothing is queued, but the event is still signalled, because the change
        // can be read through GetDeviceState.
        if (bufferSize_ == 0) return true;
        if (buffer_.size() >= bufferSize_) {
            overflowed_ = true;
            return false;
        }
        buffer_.push_back(DIDEVICEOBJECTDATA{offset, value, time, sequence_});
        return true;
    }

    // Starts at 1 for the reference that CreateDevice hands to its caller.
    ULONG references_ = 1;
    bool formatSet_ = false;
    // With this default a device can be acquired without a prior SetCooperativeLevel call, whether
    // or not the program is active.
    DWORD cooperation_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    HWND window_ = nullptr;
    HANDLE event_ = nullptr;
    // Zero means unbuffered: GetDeviceData answers DIERR_NOTBUFFERED until SetProperty gives a
    // size.
    DWORD bufferSize_ = 0;
    bool acquired_ = false;
    bool inputLost_ = false;
    bool overflowed_ = false;
    DWORD sequence_ = 0;
    std::deque<DIDEVICEOBJECTDATA> buffer_;
    DIMOUSESTATE state_{};
};

// Devices keep no link to the object that created them, so it may be released while they are still
// in use.
class DirectInput final : public IDirectInputA {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!(riid == IID_IDirectInputA)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IDirectInputA*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICEA* out, LPUNKNOWN outer) override {
        if (out == nullptr) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer != nullptr) return DIERR_NOAGGREGATION;
        if (zg::ShouldFail("IDirectInputA::CreateDevice")) return DIERR_GENERIC;
        if (!(device == GUID_SysMouse)) return DIERR_DEVICENOTREG;
        *out = new SystemMouse();
        return DI_OK;
    }

private:
    ULONG references_ = 1;
};

}  // namespace

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer) {
    if (out == nullptr) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DIERR_NOAGGREGATION;
    if (zg::ShouldFail("DirectInputCreateA")) return DIERR_GENERIC;
    // Versions up to DIRECTINPUT_VERSION are accepted, except zero, which the next line rejects.
    if (version > DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version == 0) return DIERR_INVALIDPARAM;
    *out = new DirectInput();
    return DI_OK;
}
