/*
 * Exposes a JACK client to ASIO hosts as a two-output COM driver. Hosts call init, then
 * createBuffers, then start. init opens the client, registers two output ports and sets Process as
 * JACK's process callback. createBuffers allocates two halves per output channel in the sample
 * type gType holds at that moment. start activates the client and connects the outputs to playback
 * ports. Each JACK period, Run asks the host to fill one half through bufferSwitch, then converts
 * it to float into the JACK port. m_Lock is shared between the host's calls and the process
 * thread, which only ever tries it. RegisterJackAsioDriver writes the registry entries and the
 * class factory.
 */
#include "platform/asio/JackAsioDriver.h"

#include "platform/dsound/ComObject.h"
#include "platform/win32/WinCom.h"
#include "platform/win32/WinRegistry.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace platform::asio {

const GUID CLSID_JackAsioDriver = {0x6a4b0a11, 0x3c2e, 0x4f65, {0x9b, 0x1d, 0x4a, 0x41, 0x43, 0x4b, 0x41, 0x53}};

namespace {

// The registry text of the driver's class id, used in both keys RegisterJackAsioDriver writes.
constexpr const char* kClsidText = "{6A4B0A11-3C2E-4F65-9B1D-4A41434B4153}";
constexpr int kOutputs = 2;

// The sample type each later createBuffers fixes into m_Type and getChannelInfo reports; buffers
// already made keep their own type.
std::atomic<ASIOSampleType> gType{ASIOSTFloat32LSB};
// The JACK client name init opens with; SetClientName with null puts this default back.
std::string gClientName = "Quorvel";

// Reads four bytes most significant first, e.g. 00 00 40 00 gives 16384; Little32 reads them in
// the opposite order.
std::uint32_t Big32(const unsigned char* b) { return std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }
std::uint32_t Little32(const unsigned char* b) { return std::uint32_t(b[3]) << 24 | b[2] << 16 | b[1] << 8 | b[0]; }

// The reversal for big-endian input assumes the machine itself stores doubles little-endian.
double Float64(const unsigned char* b, bool big)
{
    unsigned char ordered[8];
    for (int i = 0; i < 8; ++i) {
        ordered[i] = big ? b[7 - i] : b[i];
    }
    double value;
    std::memcpy(&value, ordered, 8);
    return value;
}

float Float32(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Found through IUnknown and its class id only; the JACK client lives from init to destruction.
class JackAsioDriver final : public platform::dsound::ComObject<IASIO> {
public:
    void* Find(REFIID iid) override
    {
        return iid == IID_IUnknown || iid == CLSID_JackAsioDriver ? static_cast<IASIO*>(this) : nullptr;
    }

    // A second init is a no-op while the client is open. Retries happen only while the status
    // reports JackServerError, at most five tries 20 ms apart (about 80 ms of waiting).
    ASIOBool init(void*) override
    {
        if (m_Client) {
            return ASIOTrue;
        }
        // A server still tidying up after the last client may refuse the first try.
        for (int attempt = 0; attempt < 5 && !m_Client; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            jack_status_t status{};
            m_Client = jack_client_open(gClientName.c_str(), JackNoStartServer, &status);
            if (!m_Client && !(status & JackServerError)) {
                break;  // no server at all: nothing to wait for
            }
        }
        if (!m_Client) {
            m_Error = "No JACK server is running";
            return ASIOFalse;
        }
        // JACK takes the process callback only before activation, so it is set here rather than in
        // start.
        jack_set_process_callback(m_Client, &JackAsioDriver::Process, this);
        for (int i = 0; i < kOutputs; ++i) {
            const std::string name = "out_" + std::to_string(i + 1);
            m_Ports[i] = jack_port_register(m_Client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            // Closing the client on a refused port lets a later init start again from nothing.
            if (!m_Ports[i]) {
                m_Error = "JACK refused an output port";
                jack_client_close(m_Client);
                m_Client = nullptr;
                return ASIOFalse;
            }
        }
        return ASIOTrue;
    }
    // The bounds 32 and 124 are the buffer sizes the ASIO calls give for the name and the error
    // text.
    void getDriverName(char* name) override { std::snprintf(name, 32, "JACK"); }
    LONG getDriverVersion() override { return 1; }
    void getErrorMessage(char* text) override { std::snprintf(text, 124, "%s", m_Error.c_str()); }

    // Requires createBuffers first, since m_Callbacks is set only there. m_Running is set before
    // activation so that the very first period is already served.
    ASIOError start() override
    {
        if (!m_Client || !m_Callbacks) {
            return ASE_NotPresent;
        }
        m_Position = 0;
        m_Running = true;
        if (jack_activate(m_Client) != 0) {
            m_Running = false;
            return ASE_HWMalfunction;
        }
        // Heard at once: the outputs go to the first physical playback ports.
        if (const char** playback = jack_get_ports(m_Client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                   JackPortIsPhysical | JackPortIsInput)) {
            for (int i = 0; i < kOutputs && playback[i]; ++i) {
                jack_connect(m_Client, jack_port_name(m_Ports[i]), playback[i]);
            }
            jack_free(playback);
        }
        return ASE_OK;
    }
    ASIOError stop() override
    {
        if (!m_Client) {
            return ASE_NotPresent;
        }
        m_Running = false;
        // As a driver's stop on the original platform, this returns only once
        // the buffer switch in progress has ended, and none begins after it.
        {
            // The empty scope is the wait itself: it blocks until a Run holding the lock returns.
            std::lock_guard<std::mutex> wait(m_Lock);
        }
        jack_deactivate(m_Client);
        return ASE_OK;
    }
    ASIOError getChannels(LONG* inputs, LONG* outputs) override
    {
        if (!m_Client) {
            return ASE_NotPresent;
        }
        *inputs = 0;
        *outputs = kOutputs;
        return ASE_OK;
    }
    // Output latency is one JACK period; input is 0 because the driver has no inputs.
    ASIOError getLatencies(LONG* input, LONG* output) override
    {
        if (!m_Client) {
            return ASE_NotPresent;
        }
        *input = 0;
        *output = LONG(jack_get_buffer_size(m_Client));
        return ASE_OK;
    }
    ASIOError getBufferSize(LONG* minimum, LONG* maximum, LONG* preferred, LONG* granularity) override
    {
        if (!m_Client) {
            return ASE_NotPresent;
        }
        *minimum = *maximum = *preferred = LONG(jack_get_buffer_size(m_Client));
        *granularity = 0;
        return ASE_OK;
    }
    ASIOError canSampleRate(ASIOSampleRate rate) override
    {
        if (!m_Client) {
            return ASE_NotPresent;
        }
        // The rate cannot be changed: only the server's current rate is accepted, which is also
        // all setSampleRate does.
        return rate == double(jack_get_sample_rate(m_Client)) ? ASE_OK : ASE_NoClock;
    }
    ASIOError getSampleRate(ASIOSampleRate* rate) override
    {
        if (!m_Client) {
            return ASE_NotPresent;
        }
        *rate = double(jack_get_sample_rate(m_Client));
        return ASE_OK;
    }
    ASIOError setSampleRate(ASIOSampleRate rate) override { return canSampleRate(rate); }
    ASIOError getClockSources(void*, LONG* count) override
    {
        if (count) {
            *count = 0;
        }
        return ASE_OK;
    }
    ASIOError setClockSource(LONG) override { return ASE_OK; }
    // The position counts frames served since start. JACK time in microseconds becomes nanoseconds
    // split into high and low words, e.g. 5,000,000,000 ns gives high 1, low 705032704.
    ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) override
    {
        if (!m_Client || !position || !time) {
            return ASE_NotPresent;
        }
        const std::uint64_t samples = m_Position;
        const std::uint64_t nanoseconds = jack_get_time() * 1000u;
        *position = ASIOSamples{ULONG(samples >> 32), ULONG(samples)};
        *time = ASIOTimeStamp{ULONG(nanoseconds >> 32), ULONG(nanoseconds)};
        return ASE_OK;
    }
    ASIOError getChannelInfo(ASIOChannelInfo* info) override
    {
        if (!m_Client) {
            return ASE_NotPresent;
        }
        if (!info || info->isInput || info->channel < 0 || info->channel >= kOutputs) {
            return ASE_InvalidParameter;
        }
        // A channel counts as active once createBuffers has given it halves.
        info->isActive = m_Halves[info->channel][0].empty() ? ASIOFalse : ASIOTrue;
        info->channelGroup = 0;
        info->type = gType;
        std::snprintf(info->name, sizeof info->name, "JACK out %d", int(info->channel) + 1);
        return ASE_OK;
    }
    // Each call replaces every earlier half. For size 256 in a 4-byte type, each output gets two
    // zeroed halves of 1024 bytes. Inputs and channels other than 0 and 1 get null buffers.
    ASIOError createBuffers(ASIOBufferInfo* infos, LONG count, LONG size, ASIOCallbacks* callbacks) override
    {
        if (!m_Client) {
            return ASE_NotPresent;
        }
        if (!infos || !callbacks || count < 1 || size != LONG(jack_get_buffer_size(m_Client))) {
            return ASE_InvalidMode;
        }
        const int bytes = SampleBytes(gType);
        if (bytes == 0) {
            return ASE_InvalidMode;
        }
        // Holding the lock keeps Run from reading halves while they are reallocated or their type
        // changes.
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Type = gType;
        m_Size = size;
        for (auto& channel : m_Halves) {
            channel[0].clear();
            channel[1].clear();
        }
        for (LONG i = 0; i < count; ++i) {
            ASIOBufferInfo& info = infos[i];
            info.buffers[0] = info.buffers[1] = nullptr;
            if (info.isInput || info.channelNum < 0 || info.channelNum >= kOutputs) {
                continue;  // no inputs; their halves stay null
            }
            for (int h = 0; h < 2; ++h) {
                m_Halves[info.channelNum][h].assign(std::size_t(size) * std::size_t(bytes), 0);
                info.buffers[h] = m_Halves[info.channelNum][h].data();
            }
        }
        m_Callbacks = callbacks;
        return ASE_OK;
    }
    ASIOError disposeBuffers() override
    {
        // Stopping first means no period can still be using the halves that are cleared below.
        if (m_Running) {
            stop();
        }
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Callbacks = nullptr;
        for (auto& channel : m_Halves) {
            channel[0].clear();
            channel[1].clear();
        }
        return ASE_OK;
    }
    ASIOError controlPanel() override { return ASE_NotPresent; }
    ASIOError future(LONG, void*) override { return ASE_InvalidParameter; }
    ASIOError outputReady() override { return ASE_OK; }

private:
    // Deactivating before closing ends the process callback while the object it points to still
    // exists.
    ~JackAsioDriver() override
    {
        if (m_Client) {
            jack_deactivate(m_Client);
            jack_client_close(m_Client);
        }
    }

    // JACK ends the process thread at deactivation by cancelling it
    // asynchronously, wherever it stands: inside a call made from a noexcept
    // frame (an unlock in a lock's destructor, the host's own code) that ends
    // the program, and inside the host's buffer switch it would leave the
    // host's locks taken. So the thread cannot be cancelled while the period
    // is served: a cancel asked meanwhile acts when the state is put back,
    // here, where nothing of ours is left to unwind.
    static int Process(jack_nframes_t frames, void* self)
    {
        int state = 0;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
        static_cast<JackAsioDriver*>(self)->Run(frames);
        pthread_setcancelstate(state, nullptr);
        return 0;
    }

    // Serves one JACK period.
    void Run(jack_nframes_t frames)
    {
        float* out[kOutputs];
        for (int i = 0; i < kOutputs; ++i) {
            out[i] = static_cast<float*>(jack_port_get_buffer(m_Ports[i], frames));
            // The ports are zeroed first, so every early return below plays silence for the
            // period.
            std::memset(out[i], 0, frames * sizeof(float));
        }
        // A try-lock keeps the process thread from ever blocking behind createBuffers,
        // disposeBuffers or stop; a period that finds the lock taken is silent.
        std::unique_lock<std::mutex> hold(m_Lock, std::try_to_lock);
        if (!hold.owns_lock() || !m_Running || !m_Callbacks || LONG(frames) != m_Size) {
            return;
        }
        // The host fills this half now; it goes out in this same period.
        const int half = m_Half;
        // Flipping the index means the halves alternate, 0, 1, 0, …, from one period to the next.
        m_Half ^= 1;
        m_Callbacks->bufferSwitch(half, ASIOTrue);
        const int bytes = SampleBytes(m_Type);
        for (int i = 0; i < kOutputs; ++i) {
            const std::vector<unsigned char>& data = m_Halves[i][half];
            if (data.empty()) {
                continue;
            }
            for (jack_nframes_t f = 0; f < frames; ++f) {
                // Samples are read at a stride of the type's byte size and converted into the port
                // buffer.
                out[i][f] = SampleToFloat(m_Type, data.data() + std::size_t(f) * std::size_t(bytes));
            }
        }
        // Only served periods advance the position that getSamplePosition reports.
        m_Position += frames;
    }

    jack_client_t* m_Client = nullptr;
    jack_port_t* m_Ports[kOutputs] = {};
    std::string m_Error = "No ASIO Driver Error";
    std::mutex m_Lock;  // buffers and callbacks, against the process callback
    std::vector<unsigned char> m_Halves[kOutputs][2];
    ASIOCallbacks* m_Callbacks = nullptr;
    ASIOSampleType m_Type = ASIOSTFloat32LSB;
    LONG m_Size = 0;
    int m_Half = 0;
    std::atomic<bool> m_Running{false};
    std::atomic<std::uint64_t> m_Position{0};
};

// The file that serves the driver: the JACK client library itself.
std::string ServerPath()
{
    // dladdr on a JACK function gives the path of the library holding it; an empty path is
    // returned when the lookup fails.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&jack_client_open), &info) && info.dli_fname) {
        return info.dli_fname;
    }
    return {};
}

}  // namespace

// Size in bytes of one sample of each type; 0 for an unknown type, which makes createBuffers
// refuse it.
int SampleBytes(ASIOSampleType type)
{
    switch (type) {
    case ASIOSTInt16MSB:
    case ASIOSTInt16LSB:
        return 2;
    case ASIOSTInt24MSB:
    case ASIOSTInt24LSB:
        return 3;
    case ASIOSTFloat64MSB:
    case ASIOSTFloat64LSB:
        return 8;
    case ASIOSTInt32MSB:
    case ASIOSTFloat32MSB:
    case ASIOSTInt32MSB16:
    case ASIOSTInt32MSB18:
    case ASIOSTInt32MSB20:
    case ASIOSTInt32MSB24:
    case ASIOSTInt32LSB:
    case ASIOSTFloat32LSB:
    case ASIOSTInt32LSB16:
    case ASIOSTInt32LSB18:
    case ASIOSTInt32LSB20:
    case ASIOSTInt32LSB24:
        return 4;
    default:
        return 0;
    }
}

float SampleToFloat(ASIOSampleType type, const unsigned char* b)
{
    constexpr double kUnscaled = 1.0 / 32768.0;
    switch (type) {
    // Integer types map to [-1, 1). The 24-bit types are placed in the top three bytes of an int32
    // so the sign carries, then divided by 2^31; e.g. MSB bytes 40 00 00 give 0x40000000 / 2^31 =
    // 0.5.
    case ASIOSTInt16MSB:
        return float(std::int16_t(b[0] << 8 | b[1]) / 32768.0);
    case ASIOSTInt16LSB:
        return float(std::int16_t(b[1] << 8 | b[0]) / 32768.0);
    case ASIOSTInt24MSB:
        return float(std::int32_t(std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8) / 2147483648.0);
    case ASIOSTInt24LSB:
        return float(std::int32_t(std::uint32_t(b[2]) << 24 | b[1] << 16 | b[0] << 8) / 2147483648.0);
    case ASIOSTInt32MSB:
        return float(std::int32_t(Big32(b)) / 2147483648.0);
    case ASIOSTInt32LSB:
        return float(std::int32_t(Little32(b)) / 2147483648.0);
    case ASIOSTFloat32MSB:
        return float(Float32(Big32(b)) * kUnscaled);
    case ASIOSTFloat32LSB:
        return float(Float32(Little32(b)) * kUnscaled);
    case ASIOSTFloat64MSB:
        return float(Float64(b, true) * kUnscaled);
    case ASIOSTFloat64LSB:
        return float(Float64(b, false) * kUnscaled);
    // Right-aligned integers of 16, 18, 20 and 24 bits in 32.
    case ASIOSTInt32MSB16:
        // The divisor is 2 raised to one less than the bit width, e.g. a 16-bit value of 16384
        // gives 0.5.
        return float(std::int32_t(Big32(b)) / 32768.0);
    case ASIOSTInt32MSB18:
        return float(std::int32_t(Big32(b)) / 131072.0);
    case ASIOSTInt32MSB20:
        return float(std::int32_t(Big32(b)) / 524288.0);
    case ASIOSTInt32MSB24:
        return float(std::int32_t(Big32(b)) / 8388608.0);
    case ASIOSTInt32LSB16:
        return float(std::int32_t(Little32(b)) / 32768.0);
    case ASIOSTInt32LSB18:
        return float(std::int32_t(Little32(b)) / 131072.0);
    case ASIOSTInt32LSB20:
        return float(std::int32_t(Little32(b)) / 524288.0);
    case ASIOSTInt32LSB24:
        return float(std::int32_t(Little32(b)) / 8388608.0);
    default:
        return 0.0f;
    }
}

// Takes effect from the next createBuffers and in getChannelInfo; buffers already made keep their
// type.
void SetReportedSampleType(ASIOSampleType type) { gType = type; }
void SetClientName(const char* name) { gClientName = name ? name : "Quorvel"; }

// Writes the ASIO driver key with its class id and description, and the in-process server key
// naming the JACK library's path. It then registers a factory that builds a driver, answers the
// requested interface and releases its own reference.
void RegisterJackAsioDriver()
{
    using platform::RegistryValue;
    platform::AddInstalledRegistryValues(HKEY_LOCAL_MACHINE, "software\\asio\\JACK",
                                         {RegistryValue{"clsid", REG_SZ, kClsidText},
                                          RegistryValue{"description", REG_SZ, "JACK"}});
    platform::AddInstalledRegistryValues(HKEY_CLASSES_ROOT, std::string("clsid\\") + kClsidText + "\\InprocServer32",
                                         {RegistryValue{"", REG_SZ, ServerPath()}});
    platform::RegisterComClass(CLSID_JackAsioDriver, [](REFIID iid, void** object) -> HRESULT {
        IASIO* driver = new JackAsioDriver();
        const HRESULT result = driver->QueryInterface(iid, object);
        driver->Release();
        return result;
    });
}

}  // namespace platform::asio
