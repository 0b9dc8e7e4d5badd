// Wall sources for the comparison view, made on a low-priority thread.
#include "demo/wall_sources.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "demo/own_textures.h"
#include "platform/dxt/dxt.h"
#include "platform/dxt/heat_map.h"
#include "materials/encode.h"
#include "materials/materials.h"

namespace {

// Assembles the little-endian value byte by byte, so p needs no alignment and the host's byte
// order does not matter.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int Channel(uint32_t texel, int shift) { return static_cast<int>((texel >> shift) & 0xFF); }

// Packs each texel as 0x00RRGGBB and drops alpha; rgba must hold size * size * 4 bytes. Channel
// reads the same layout with shifts 16, 8 and 0.
PictureLevel FromRgba8(int size, const uint8_t* rgba) {
    PictureLevel level{size, std::vector<uint32_t>(static_cast<size_t>(size) * size)};
    for (size_t i = 0; i < level.texels.size(); ++i, rgba += 4)
        level.texels[i] = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    return level;
}

// The generator's picture and its mipmaps, as the build made them before
// compressing them; with the user's pictures on the walls, the picture's.
std::vector<PictureLevel> MakeSourceLevels(int index) {
    std::vector<PictureLevel> levels;
    if (OwnTexturesInUse()) {
        std::vector<std::vector<unsigned char>> rgba;
        std::string why;
        // An empty result is how failure reaches MakeWallComparison, which then leaves ok false.
        if (!OwnTextureSource(index, &rgba, &why)) return levels;
        for (size_t l = 0; l < rgba.size(); ++l) levels.push_back(FromRgba8(1024 >> l, rgba[l].data()));
        return levels;
    }
    for (const materials::Image& image : materials::MipChain(materials::MakeWallTexture(index, 1024))) {
        const materials::Bytes rgba = materials::ToRgba8(image);
        levels.push_back(FromRgba8(image.width, rgba.data()));
    }
    return levels;
}

// Lowers the calling thread's priority (Linux gives each thread its own nice
// value), so that the frames drawn meanwhile keep their pace.
void LowerThreadPriority() {
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    // The result is not checked: if the call fails, the work still runs, at the priority the
    // thread had.
    setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 10);
}

}  // namespace

WallFigures CompareLevel(const PictureLevel& source, const PictureLevel& dxt1, PictureLevel* heat) {
    WallFigures figures;
    // Pictures that cannot be compared texel for texel return with known still false, and heat is
    // left untouched.
    if (source.size != dxt1.size || source.texels.size() != dxt1.texels.size() || source.texels.empty())
        return figures;
    if (heat) *heat = PictureLevel{source.size, std::vector<uint32_t>(source.texels.size())};
    double squares = 0.0;
    for (size_t i = 0; i < source.texels.size(); ++i) {
        int worst = 0;
        for (int shift : {16, 8, 0}) {
            // Channel differences of 3, -5 and 0 add 34 to squares and make worst 5.
            const int d = std::abs(Channel(source.texels[i], shift) - Channel(dxt1.texels[i], shift));
            squares += double(d) * d;
            if (d > worst) worst = d;
        }
        // The strict comparison keeps the first texel, in row order, among those that share the
        // largest error.
        if (worst > figures.worstError) {
            figures.worstError = worst;
            figures.worstX = static_cast<int>(i % static_cast<size_t>(source.size));
            figures.worstY = static_cast<int>(i / static_cast<size_t>(source.size));
        }
        if (heat) heat->texels[i] = zg::dxt::HeatColour(worst);
    }
    const double mse = squares / (3.0 * double(source.texels.size()));
    // Equal pictures have no error to divide by, hence the separate case. If every channel is off
    // by 1, mse is 1 and the result is 10 * log10(65025), about 48.1 dB.
    figures.psnr = mse == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(255.0 * 255.0 / mse);
    figures.known = true;
    return figures;
}

std::vector<PictureLevel> DecodeDxt1File(const uint8_t* bytes, size_t size) {
    using zg::dxt::Format;
    constexpr size_t kHeader = 128;
    // The size test has to come before the reads below, which all lie within the 128 bytes of
    // magic and header.
    if (bytes == nullptr || size < kHeader || std::memcmp(bytes, "DDS ", 4) != 0) return {};
    const uint32_t height = ReadU32(bytes + 12), width = ReadU32(bytes + 16);
    // A level count of 0 means that the file holds just the top level.
    const uint32_t levelCount = std::max<uint32_t>(1, ReadU32(bytes + 28));
    if (ReadU32(bytes + 84) != ReadU32(reinterpret_cast<const uint8_t*>("DXT1"))) return {};
    // The last test admits powers of two only: 8 & 7 is 0, but 6 & 5 is 4. Halving then stays
    // exact down to 1.
    if (width != height || width == 0 || width > 4096 || (width & (width - 1)) != 0) return {};
    std::vector<PictureLevel> levels;
    size_t at = kHeader;
    int n = static_cast<int>(width);
    std::vector<uint8_t> rgba;
    for (uint32_t l = 0; l < levelCount && n >= 1; ++l, n /= 2) {
        const size_t bytesOfLevel = zg::dxt::LevelBytes(Format::DXT1, n, n);
        // at never passes size, because each earlier level was checked before at moved on, so the
        // subtraction cannot wrap. A file cut short gives no levels at all, not the ones before
        // the cut.
        if (size - at < bytesOfLevel) return {};
        rgba.resize(static_cast<size_t>(n) * n * 4);
        zg::dxt::DecodeImage(Format::DXT1, bytes + at, n, n, rgba.data(), static_cast<size_t>(n) * 4);
        levels.push_back(FromRgba8(n, rgba.data()));
        at += bytesOfLevel;
    }
    return levels;
}

WallComparison MakeWallComparison(int index, const uint8_t* dds, size_t size) {
    const auto start = std::chrono::steady_clock::now();
    WallComparison made;
    made.textureIndex = index;
    const std::vector<PictureLevel> dxt1 = DecodeDxt1File(dds, size);
    if (!dxt1.empty() && index >= 0 && index < materials::kWallTextureCount) {
        made.source = MakeSourceLevels(index);
        // Both top levels must have the same size, or CompareLevel would have nothing to match
        // texel for texel.
        made.ok = !made.source.empty() && made.source[0].size == dxt1[0].size;
    }
    if (made.ok) {
        // Levels the file lacks keep no heat map; the view then stops there.
        const size_t levels = std::min(made.source.size(), dxt1.size());
        // Cutting the source to the levels both sides have keeps source and heat the same length,
        // so one level number serves for both.
        made.source.resize(levels);
        made.heat.resize(levels);
        for (size_t l = 0; l < levels; ++l) {
            const WallFigures figures = CompareLevel(made.source[l], dxt1[l], &made.heat[l]);
            if (l == 0) made.figures = figures;
        }
    } else {
        // A failed comparison is still returned, with its textureIndex set, so the caller learns
        // which request it answers.
        made.source.clear();
    }
    made.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return made;
}

// The thread starts inside this initialiser and uses the other members at once. That works because
// thread_ is declared last in the class, so the mutex, the condition and the lists already exist;
// keep it last.
WallSourceWorker::WallSourceWorker() : thread_([this] { Run(); }) {}

WallSourceWorker::~WallSourceWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting the flag under the lock keeps it from slipping in between the worker's test and
        // its sleep, where the wake-up would be lost.
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void WallSourceWorker::Want(const std::vector<Request>& wanted) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wanted_.clear();
        for (const Request& r : wanted) {
            // making_ and finished_ are both checked, as a texture leaves wanted_ when its making
            // starts and stays in finished_ until it is taken.
            if (r.textureIndex == making_) continue;
            bool done = false;
            for (const WallComparison& f : finished_) done = done || f.textureIndex == r.textureIndex;
            if (!done) wanted_.push_back(r);
        }
    }
    wake_.notify_all();
}

std::vector<WallComparison> WallSourceWorker::TakeFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving hands over the pictures' storage without copying texels while the lock is held.
    std::vector<WallComparison> out(std::make_move_iterator(finished_.begin()),
                                    std::make_move_iterator(finished_.end()));
    finished_.clear();
    return out;
}

int WallSourceWorker::Making() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return making_;
}

bool WallSourceWorker::Busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return making_ != -1 || !wanted_.empty() || !finished_.empty();
}

void WallSourceWorker::Run() {
    LowerThreadPriority();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The wait gives up the mutex while asleep and holds it again on return. Stopping is
        // tested first, so requests not yet begun are dropped.
        wake_.wait(lock, [this] { return stop_ || !wanted_.empty(); });
        if (stop_) return;
        // A copy is needed because Want may replace the list while the lock is released below.
        const Request request = wanted_.front();
        wanted_.erase(wanted_.begin());
        // This is set before unlocking, so a call to Want during the work sees the texture as
        // under way and does not queue it again.
        making_ = request.textureIndex;
        lock.unlock();
        WallComparison made = MakeWallComparison(request.textureIndex, request.dds, request.size);
        lock.lock();
        // Clearing making_ and storing the result under one hold of the lock means that no caller
        // can find the texture neither in the making nor finished.
        making_ = -1;
        finished_.push_back(std::move(made));
    }
}
