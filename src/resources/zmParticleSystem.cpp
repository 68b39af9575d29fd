/*
 * Loads particle-emitter definitions, runs their particles and draws them. ReadDefinition parses a
 * fixed 128-byte parameter block plus tagged records, and Apply copies the result in, looking up
 * the image through the caller's callback. Update turns elapsed time into Step calls, which
 * advance live particles a block of kLanes at a time, fill each dead slot with the last live
 * particle, and Emit new ones along the segment from the previous to the current position. Draw
 * either stamps each particle through the Graphics context or, for additive drawing onto a
 * writable target, adds cached pre-stretched sprites through SpriteAdder. All systems share one
 * random state.
 */
#include "resources/zmParticleSystem.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"
#include "graphics/SpriteAdder.h"
#include "resources/PakInterface.h"
#include "resources/ParticleLanes.h"
#include "util/ByteReader.h"
#include "util/ByteWriter.h"
#include "util/MersenneTwister.h"
#include "util/Transform2D.h"

namespace Vesk {

namespace {

constexpr float kHalfPi = 1.5707964f;
// The parameter block: 4 skipped bytes, rate 4, five floats 20, relative flag and padding 4,
// fourteen floats 56, two colours of four floats 32 and two variances 8, 128 in all.
constexpr size_t kParameterBytes = 128;
constexpr uint32_t kMaxImageName = 259;
// No definition comes near this; anything larger is refused undecoded.
constexpr size_t kMaxFileBytes = 16L << 20;
// With coordinates within ±2^29 a difference stays within 2^30 and each product within 2^60, so
// the winding test's sums fit in int64.
constexpr int64_t kClipLimit = int64_t{1} << 29;
// Stretched sprites kept per system: their largest side and their number.
constexpr int32_t kMaxScaledSide = 128;
constexpr size_t kMaxScaledSprites = 256;

// Shared by every system and advanced by each Random call, so the sequence one system sees depends
// on what the others draw.
uint32_t gRandomState = 0;
bool gRandomSeeded = false;

// Reads count points one by one, so a huge count costs nothing before the end is reached.
bool ReadPoints(ByteReader& in, std::vector<zmParticleSystem::Point>& points) {
    // Appends without clearing points, so a second record of the same tag adds to the first.
    const uint32_t count = in.U32();
    if (in.Failed()) {
        return false;
    }
    // Each point takes 8 bytes: with 20 bytes left a count of 2 passes, while a count of 3 or of 3
    // million is refused before anything is appended.
    if (count > in.Left() / 8) {
        in.Fail(std::to_string(count) + " points past the end");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = in.I32();
        const int32_t y = in.I32();
        points.push_back({x, y});
    }
    return !in.Failed();
}

using Particle = zmParticleSystem::Particle;
using namespace ParticleLanes;
// GetParticle and SetParticle copy a particle to and from a float array, which needs it to hold
// exactly 21 floats and nothing else.
static_assert(sizeof(Particle) == 21 * sizeof(float));

// Truncation toward zero that stays defined for any float.
int32_t Trunc(float v) {
    // NaN fails the first test and gives 0, anything at or below the lower limit gives INT32_MIN
    // and anything above the upper one INT32_MAX; otherwise the plain cast, so -3.7 gives -3.
    if (!(v > -2147483520.0f)) {
        return std::isnan(v) ? 0 : INT32_MIN;
    }
    if (v > 2147483520.0f) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

// Runaway numbers from a wild definition are not drawn: far off the screen, or so large that
// the blit's integer arithmetic would overflow. Within these bounds every conversion of a place
// or a size to an integer is an exact truncation.
bool Drawable(float x, float y, float size, float turn) {
    return std::abs(x) < kFar && std::abs(y) < kFar && size < kFar && std::isfinite(turn);
}

// Trunc then clamped to 0..255, without branches: NaN and anything below 0 give 0.
int32_t ChannelByte(float v) {
    // Example: 0.5 gives 127.5 and so 127; 1.2 gives 255; NaN fails c > 0 and becomes 0.
    float c = 255.0f * v;
    c = c > 0.0f ? c : 0.0f;
    c = c < 255.0f ? c : 255.0f;
    return static_cast<int32_t>(c);
}

}  // namespace

// A seeded state stops new systems from reseeding it, so one seed and one sequence of calls give
// the same particles.
void zmParticleSystem::SeedRandom(uint32_t seed) {
    gRandomState = seed;
    gRandomSeeded = true;
}

// The next system constructed reseeds from gMersenneTwister.
void zmParticleSystem::UnseedRandom() {
    gRandomSeeded = false;
}

// Each call advances the shared linear congruential state; its top 16 bits over 65535 give r in
// 0..1 inclusive, so bits 0xFFFF return hi exactly and 0x8000 about the midpoint.
float zmParticleSystem::Random(float lo, float hi) {
    gRandomState = gRandomState * 214013u + 2531011u;
    const float r = static_cast<float>((gRandomState >> 16) & 0xFFFF) * (1.0f / 65535.0f);
    return lo + (hi - lo) * r;
}

// Approximates 1 / sqrt(v) from a guess made on the float's bits, improved by one refinement step;
// only meaningful for positive v.
float zmParticleSystem::InvSqrt(float v) {
    const float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(v) >> 1));
    return y * (1.5f - v * 0.4999f * y * y);
}

// A nonzero-winding test: closed must repeat its first point at the end, as Draw arranges, and
// each edge counts +1 when it rises past y with the point on its left and -1 when it falls past y
// with the point on its right.
bool zmParticleSystem::InsidePolygon(std::span<const Point> closed, int32_t px, int32_t py) {
    // Coordinates this far out mean nothing on screen; bounding them keeps the products in
    // 64 bits.
    auto bound = [](int32_t v) { return std::clamp<int64_t>(v, -kClipLimit, kClipLimit); };
    const int64_t x = bound(px);
    const int64_t y = bound(py);
    int winding = 0;
    for (size_t i = 0; i + 1 < closed.size(); ++i) {
        const int64_t ax = bound(closed[i].x);
        const int64_t ay = bound(closed[i].y);
        const int64_t bx = bound(closed[i + 1].x);
        const int64_t by = bound(closed[i + 1].y);
        const int64_t isLeft = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
        // The half-open range keeps a vertex shared by two edges from being counted twice.
        if (ay <= y && y < by && isLeft > 0) {
            ++winding;
        } else if (by <= y && y < ay && isLeft < 0) {
            --winding;
        }
    }
    return winding != 0;
}

// out is reset first, so on failure it holds a partial definition, and error names the cause and,
// for records, the byte where the record starts.
bool zmParticleSystem::ReadDefinition(std::span<const uint8_t> bytes, DefinitionFile& out,
                                      std::string& error) {
    out = DefinitionFile();
    if (bytes.size() < kParameterBytes) {
        error = "parameter block of " + std::to_string(bytes.size()) + " bytes, not 128";
        return false;
    }
    ByteReader in(bytes);
    Definition& d = out.mDefinition;
    // The block's first four bytes are not used here.
    in.Skip(4);
    d.mRate = in.I32();
    for (float* f : {&d.mDuration, &d.mLifeMin, &d.mLifeMax, &d.mDirection, &d.mSpread}) {
        *f = in.F32();
    }
    d.mRelative = in.U8();
    in.Skip(3);
    for (float* f :
         {&d.mSpeedMin, &d.mSpeedMax, &d.mGravityMin, &d.mGravityMax, &d.mRadialMin, &d.mRadialMax,
          &d.mTangentialMin, &d.mTangentialMax, &d.mScaleStart, &d.mScaleEnd, &d.mScaleVariance,
          &d.mSpinStart, &d.mSpinEnd, &d.mSpinVariance}) {
        *f = in.F32();
    }
    for (float& f : d.mColorStart) {
        f = in.F32();
    }
    for (float& f : d.mColorEnd) {
        f = in.F32();
    }
    d.mColorVariance = in.F32();
    d.mAlphaVariance = in.F32();

    if (in.Failed()) {
        error = in.Error() + " in the parameter block";
        return false;
    }

    // Records run to the end of the data; a tag other than 0 to 5 refuses the whole definition.
    while (!in.AtEnd()) {
        const std::string at = std::to_string(in.Position());
        const uint8_t tag = in.U8();
        switch (tag) {
            case 0:
                out.mAdditive = in.U8();
                break;
            case 1:
                out.mX = in.F32();
                out.mY = in.F32();
                out.mHasPosition = true;
                break;
            case 2: {
                const uint32_t length = in.U32();
                // The length is checked only once read; a failed read is reported by the check
                // after the switch.
                if (!in.Failed() && length > kMaxImageName) {
                    error = "image name of " + std::to_string(length) + " bytes at byte " + at;
                    return false;
                }
                const std::span<const uint8_t> name = in.Take(length);
                // The name ends at its first zero byte, so padding after it is dropped.
                const auto zero = std::find(name.begin(), name.end(), uint8_t{0});
                out.mImageName.assign(name.begin(), zero);
                break;
            }
            case 3:
                // The return value is not needed: a failure leaves the reader failed, which the
                // check after the switch reports.
                ReadPoints(in, out.mClip);
                break;
            case 4:
                ReadPoints(in, out.mPath);
                break;
            case 5:
                out.mPathValue = in.F32();
                out.mPathMode = in.I32();
                break;
            default:
                error = "unknown tag " + std::to_string(tag) + " at byte " + at;
                return false;
        }
        if (in.Failed()) {
            error = in.Error() + " in the record of tag " + std::to_string(tag) + " at byte " + at;
            return false;
        }
    }
    return true;
}

// Every constructor runs this one, so the first system seeds the shared state unless SeedRandom
// came first.
zmParticleSystem::zmParticleSystem() {
    if (!gRandomSeeded) {
        SeedRandom(gMersenneTwister.Next());
    }
}

zmParticleSystem::zmParticleSystem(const std::string& fileName, float stepRate,
                                   const ImageLookup& images)
    : zmParticleSystem() {
    // A rate below 0 would make the fixed-step loop endless; it counts as variable steps.
    mStepLength = stepRate > 0.0f ? 1.0f / stepRate : 0.0f;

    std::string error;
    const std::optional<std::vector<uint8_t>> bytes = PakReadWholeFile(fileName, error);
    // A missing file is not an error: the system stays empty and mLoadError stays empty.
    if (!bytes && error.empty()) {
        return;
    }
    if (bytes && bytes->size() > kMaxFileBytes) {
        error = "file too large";
    }
    DefinitionFile file;
    // When error is set bytes may be empty, and the || stops before *bytes is read.
    if (!error.empty() || !ReadDefinition(*bytes, file, error)) {
        mLoadError = "Bad particle definition " + fileName + ": " + error;
        return;
    }
    Apply(file, images);
}

zmParticleSystem::zmParticleSystem(const DefinitionFile& file, float stepRate,
                                   const ImageLookup& images)
    : zmParticleSystem() {
    // Example: stepRate 60 gives steps of 1/60 s; 0 or below gives 0, which Update treats as one
    // step per call of whatever length it is given.
    mStepLength = stepRate > 0.0f ? 1.0f / stepRate : 0.0f;
    Apply(file, images);
}

// Only what the file describes is replaced; the particles, clock and step accumulator are left as
// they were.
void zmParticleSystem::Apply(const DefinitionFile& file, const ImageLookup& images) {
    mDefinition = file.mDefinition;
    // The image pointer in the definition is never taken over; only the lookup below sets it.
    mDefinition.mImage = nullptr;
    mAdditive = file.mAdditive;
    if (file.mHasPosition) {
        mPrevX = mCurX = file.mX;
        mPrevY = mCurY = file.mY;
    }
    mImageName = file.mImageName;
    mClip = file.mClip;
    mPath = file.mPath;
    mPathValue = file.mPathValue;
    mPathMode = file.mPathMode;
    if (!mImageName.empty() && images) {
        mDefinition.mImage = images(mImageName);
    }
}

zmParticleSystem::~zmParticleSystem() = default;

// Copies the definition and look but no particles, clock or step state; the copy starts at the
// other system's previous position.
std::unique_ptr<zmParticleSystem> zmParticleSystem::zmParticleSystemCopy(
    const zmParticleSystem& other) {
    std::unique_ptr<zmParticleSystem> copy(new zmParticleSystem());
    copy->mDefinition = other.mDefinition;
    copy->mAdditive = other.mAdditive;
    copy->mClip = other.mClip;
    copy->mPath = other.mPath;
    copy->mPathValue = other.mPathValue;
    copy->mPathMode = other.mPathMode;
    copy->mImageName = other.mImageName;
    copy->mAccelerated = other.mAccelerated;
    copy->mCurX = other.mPrevX;
    copy->mCurY = other.mPrevY;
    return copy;
}

// With a fixed step at most one Step runs per call; time beyond one more step is dropped.
void zmParticleSystem::Update(float elapsed) {
    if (mStepLength == 0.0f) {
        Step(elapsed);
        return;
    }
    mStepAccumulator += elapsed;
    // Written as a negation so that a NaN accumulator also lands here and is reset.
    if (!(mStepAccumulator >= mStepLength)) {
        if (!std::isfinite(mStepAccumulator)) {
            mStepAccumulator = 0.0f;
        }
        return;
    }
    Step(mStepLength);
    mStepAccumulator -= mStepLength;
    // Example with steps of 1/60 s, about 0.0167: an accumulator of 0.04 runs one step, leaves
    // about 0.0233, and fmod cuts that to about 0.0067.
    if (mStepAccumulator >= mStepLength) {
        // Long pauses drop their whole steps at once rather than one subtraction at a time.
        mStepAccumulator =
            std::isfinite(mStepAccumulator) ? std::fmod(mStepAccumulator, mStepLength) : 0.0f;
    }
}

void zmParticleSystem::Step(float dt) {
    // A clock below zero does not advance; reaching the duration sets kUnplaced, and Emit runs
    // only while the clock is not kUnplaced.
    if (mClock >= 0.0f) {
        mClock += dt;
        if (mClock >= mDefinition.mDuration) {
            mClock = kUnplaced;
        }
    }

    static_assert(kLanes == kBlock);
    const float cx = mCurX;
    const float cy = mCurY;
    for (int32_t i = 0; i < mLiveCount;) {
        // start is the first index of i's block, and n is how many of that block's lanes are live.
        const int32_t start = i - i % kLanes;
        const int32_t n = std::min(kLanes, mLiveCount - start);
        const auto next = static_cast<size_t>(start / kLanes + 1);
        if (i == start && n == kLanes && next < mBlocks.size()) {
            // The next block, fetched while this one steps: a block's rows are read out of
            // order, which the processor's own fetching ahead does not follow.
            for (size_t k = 0; k < kValues; ++k) {
                __builtin_prefetch(mBlocks[next].mValue[k], 1);
            }
        }
        // StepBlock returns how far into the block it got; a value below n marks the particle at
        // that lane as dead.
        const int32_t stop = StepBlock(mBlocks[static_cast<size_t>(start / kLanes)].mValue[0],
                                       i - start, n, dt, cx, cy);
        i = start + stop;
        if (stop < n) {
            // Dead: the last live particle takes its slot and is stepped there.
            --mLiveCount;
            // The moved particle's index is at or after i, so it has not been stepped this call
            // and is stepped when the loop resumes at i; when the dead one was last, it is copied
            // onto itself and the loop ends.
            SetParticle(i, GetParticle(mLiveCount));
        }
    }

    // Emission follows stepping, so particles born this call are first moved by the next.
    if (mClock != kUnplaced) {
        Emit(dt);
    }
    // The previous position catches up only after emission, which spreads this step's births over
    // the path moved since the last step.
    mPrevX = mCurX;
    mPrevY = mCurY;
}

// Value k of particle i sits in row k of block i / kLanes, at lane i % kLanes.
zmParticleSystem::Particle zmParticleSystem::GetParticle(int32_t i) const {
    const Block& block = mBlocks[static_cast<size_t>(i / kLanes)];
    const auto lane = static_cast<size_t>(i % kLanes);
    float values[kValues];
    for (size_t k = 0; k < kValues; ++k) {
        values[k] = block.mValue[k][lane];
    }
    Particle p;
    std::memcpy(&p, values, sizeof p);
    return p;
}

void zmParticleSystem::SetParticle(int32_t i, const Particle& p) {
    Block& block = mBlocks[static_cast<size_t>(i / kLanes)];
    const auto lane = static_cast<size_t>(i % kLanes);
    float values[kValues];
    std::memcpy(values, &p, sizeof values);
    for (size_t k = 0; k < kValues; ++k) {
        block.mValue[k][lane] = values[k];
    }
}

// The fraction left over carries to the next call: rate 30, dt 0.05 and a carry of 0.4 give 1.9,
// so one particle now and a carry of 0.9. No particle is born while kMaxParticles are live.
void zmParticleSystem::Emit(float dt) {
    const Definition& d = mDefinition;
    const float amount = dt * static_cast<float>(d.mRate) + mCarry;
    // Counted in floats: a wild rate must not overflow an integer.
    const float count = std::trunc(amount);
    mCarry = amount - count;
    for (float made = 0.0f; made < count && mLiveCount < kMaxParticles; made += 1.0f) {
        Particle p;
        p.age = 0.0f;
        p.life = Random(d.mLifeMin, d.mLifeMax);
        const float t = Random(0.0f, 1.0f);
        // t puts the birth at a random point on the segment moved this step; then up to 2 units of
        // jitter go on each axis.
        p.x = mPrevX + t * (mCurX - mPrevX);
        p.y = mPrevY + t * (mCurY - mPrevY);
        p.x += Random(-2.0f, 2.0f);
        p.y += Random(-2.0f, 2.0f);

        // The angle spreads evenly around mDirection minus a quarter turn: direction π/2 and
        // spread 1 give -0.5 to 0.5 radians.
        float angle = Random(0.0f, d.mSpread) + (d.mDirection - kHalfPi) - d.mSpread * 0.5f;
        // Relative emission also turns by the direction from the current to the previous position,
        // plus a quarter turn.
        if (d.mRelative != 0) {
            angle += std::atan2(mPrevY - mCurY, mPrevX - mCurX) + kHalfPi;
        }
        const float speed = Random(d.mSpeedMin, d.mSpeedMax);
        p.vx = std::cos(angle) * speed;
        p.vy = std::sin(angle) * speed;

        p.gravity = Random(d.mGravityMin, d.mGravityMax);
        p.radial = Random(d.mRadialMin, d.mRadialMax);
        p.tangential = Random(d.mTangentialMin, d.mTangentialMax);

        // The start lies between mScaleStart and the point mScaleVariance of the way to mScaleEnd,
        // and the delta reaches mScaleEnd at the end of life: start 1, end 0, variance 0.5 give
        // 0.5 to 1, and with life 2 a start of 0.8 shrinks by 0.4 a second.
        p.scale =
            Random(d.mScaleStart, d.mScaleStart + (d.mScaleEnd - d.mScaleStart) * d.mScaleVariance);
        p.scaleDelta = (d.mScaleEnd - p.scale) / p.life;
        p.spin = Random(d.mSpinStart, d.mSpinStart + (d.mSpinEnd - d.mSpinStart) * d.mSpinVariance);
        p.spinDelta = (d.mSpinEnd - p.spin) / p.life;
        // Channels 0 to 2 use mColorVariance and channel 3 mAlphaVariance; spin and colour follow
        // the same start-and-delta rule as scale.
        for (int c = 0; c < 4; ++c) {
            const float variance = c < 3 ? d.mColorVariance : d.mAlphaVariance;
            const float start = d.mColorStart[c];
            p.color[c] = Random(start, start + (d.mColorEnd[c] - start) * variance);
            p.colorDelta[c] = (d.mColorEnd[c] - p.color[c]) / p.life;
        }
        SetParticle(mLiveCount++, p);
    }
}

// Without drag the system moves and later births fill the path; with drag the live particles move
// along with it.
void zmParticleSystem::MoveTo(float x, float y, bool drag) {
    if (!drag) {
        // An unplaced system jumps: both points become the new place, so the first births are not
        // strung out from the old one.
        if (mClock == kUnplaced) {
            mPrevX = x;
            mPrevY = y;
        } else {
            mPrevX = mCurX;
            mPrevY = mCurY;
        }
        mCurX = x;
        mCurY = y;
        return;
    }
    // The same offset goes to every live particle and to both path points, so the whole system
    // moves rigidly and no births are spread over the jump.
    const float dx = x - mCurX;
    const float dy = y - mCurY;
    for (int32_t i = 0; i < mLiveCount; ++i) {
        Block& block = mBlocks[static_cast<size_t>(i / kLanes)];
        block.mValue[kX][i % kLanes] += dx;
        block.mValue[kY][i % kLanes] += dy;
    }
    mPrevX += dx;
    mPrevY += dy;
    mCurX = x;
    mCurY = y;
}

void zmParticleSystem::FlagUnplaced() {
    mClock = kUnplaced;
}

// A limited duration counts from 0 again; the accumulator is cleared so no leftover time runs at
// once.
void zmParticleSystem::RestartClock() {
    mClock = mDefinition.mDuration == kUnlimited ? kUnlimited : 0.0f;
    mStepAccumulator = 0.0f;
}

// Flagging unplaced first makes MoveTo put both points at x, y.
void zmParticleSystem::ResetAt(float x, float y) {
    FlagUnplaced();
    MoveTo(x, y, false);
    RestartClock();
}

// Collects up to kSize stamps and draws them in one call; Flush must run before anything else is
// drawn through the context, so draws keep their order.
struct zmParticleSystem::StampBatch {
    static constexpr size_t kSize = 64;
    std::array<Graphics::ImageStamp, kSize> mStamps;
    size_t mCount = 0;
    // Stamps inside the clip may go straight to the target, skipping the context's placing.
    MemoryImage* mTarget = nullptr;
    int32_t mShiftX = 0;
    int32_t mShiftY = 0;
    Rect mClip;

    void Flush(Graphics* g) {
        if (mCount != 0) {
            g->DrawImageStamps(std::span(mStamps.data(), mCount));
            mCount = 0;
        }
    }
    void Add(Graphics* g, MemoryImage* sprite, int32_t x, int32_t y, const Color& color) {
        mStamps[mCount++] = {sprite, x, y, color};
        if (mCount == kSize) {
            Flush(g);
        }
    }
};

// The particle's centre in drawing coordinates, and its colour as bytes.
struct zmParticleSystem::Placement {
    float x;
    float y;
    // The stretched image's place and size.
    int32_t left;
    int32_t top;
    int32_t w;
    int32_t h;
    Color color;
};

// Example: a 32 by 16 image at scale 0.5 centred at 100, 50 gives width 16 and height 8, so left
// 92, top 46, w 16, h 8. False means the particle is skipped.
bool zmParticleSystem::Place(const Particle& p, Placement& out) const {
    out.x = mDrawOffsetX + p.x;
    out.y = mDrawOffsetY + p.y;
    const Image* image = mDefinition.mImage;
    const float size =
        std::abs(p.scale) * static_cast<float>(std::max(image->mWidth, image->mHeight));
    if (!Drawable(out.x, out.y, size, p.spin * p.age)) {
        return false;
    }
    const float width = static_cast<float>(image->mWidth) * p.scale;
    const float height = static_cast<float>(image->mHeight) * p.scale;
    out.left = static_cast<int32_t>(out.x - width * 0.5f);
    out.top = static_cast<int32_t>(out.y - height * 0.5f);
    out.w = static_cast<int32_t>(width);
    out.h = static_cast<int32_t>(height);
    out.color = Color(ChannelByte(p.color[0]), ChannelByte(p.color[1]), ChannelByte(p.color[2]),
                      ChannelByte(p.color[3]));
    return true;
}

// Draw mode, colorize flag and colour are saved and restored, so the context is left as it was
// found.
void zmParticleSystem::Draw(Graphics* g) {
    Image* image = mDefinition.mImage;
    if (image == nullptr || g == nullptr) {
        return;
    }
    // The small-sprite table points into sprites made from the previous image, which ScaledSprite
    // drops on its next call, so the table and the last-size cache go too.
    if (mScaledFrom != image) {
        mLastScaled = nullptr;
        mSmallSprites.reset();
    }
    const DrawMode savedMode = g->GetDrawMode();
    // Only normal and additive are switched between; any other mode is used as it is.
    if (mAdditive != 0 && savedMode == kDrawModeNormal) {
        g->SetDrawMode(kDrawModeAdditive);
    } else if (mAdditive == 0 && savedMode == kDrawModeAdditive) {
        g->SetDrawMode(kDrawModeNormal);
    }
    const bool savedColorize = g->GetColorizeImages();
    g->SetColorizeImages(true);
    const Color savedColor = g->GetColor();

    const bool clipped = mClip.size() >= 3;
    if (clipped) {
        // The appended first point closes the polygon for InsidePolygon; it is taken off again
        // after drawing.
        mClip.push_back(mClip.front());
    }
    StampBatch batch;
    batch.mTarget = g->SpriteTarget(batch.mShiftX, batch.mShiftY, batch.mClip);
    // The sprite-adding path needs a writable target, a non-accelerated system and additive
    // blending; everything else draws particle by particle.
    if (batch.mTarget != nullptr && !mAccelerated && mAdditive != 0) {
        DrawAdded(g, batch, clipped);
    } else {
        for (int32_t i = 0; i < mLiveCount; ++i) {
            const Particle p = GetParticle(i);
            if (clipped &&
                !InsidePolygon(mClip, Trunc(p.x + mDrawOffsetX), Trunc(p.y + mDrawOffsetY))) {
                continue;
            }
            DrawParticle(g, p, batch);
        }
    }
    batch.Flush(g);
    if (clipped) {
        mClip.pop_back();
    }

    g->SetColor(savedColor);
    g->SetColorizeImages(savedColorize);
    g->SetDrawMode(savedMode);
}

// Bundles the adder with the target's clip in the particles' frame and a queue of placed sprites.
struct zmParticleSystem::AddedSprites {
    AddedSprites(MemoryImage& target, const StampBatch& batch)
        : adder(target),
          shiftX(batch.mShiftX),
          shiftY(batch.mShiftY),
          minX(int64_t{batch.mClip.mX} - batch.mShiftX),
          minY(int64_t{batch.mClip.mY} - batch.mShiftY),
          maxX(minX + batch.mClip.mWidth),
          maxY(minY + batch.mClip.mHeight) {}
    void Flush() {
        adder.Add(std::span(placed.data(), count));
        count = 0;
    }

    const SpriteAdder adder;
    int32_t shiftX;
    int32_t shiftY;
    // Where a sprite may lie, in the particles' frame, to be wholly inside the clip.
    int64_t minX;
    int64_t minY;
    int64_t maxX;
    int64_t maxY;
    // Placed a batch at a time: the adder's loop over them is its own.
    std::array<SpriteAdder::Placed, 64> placed;
    size_t count = 0;
};

// PlaceBlock places a whole block at once; each lane then goes to a cached small sprite or to
// AddPlaced, or is skipped as undrawn or outside the clip polygon.
void zmParticleSystem::DrawAdded(Graphics* g, StampBatch& batch, bool clipped) {
    AddedSprites added(*batch.mTarget, batch);
    if (!mSmallSprites) {
        // One slot per width and height up to kSmallSide, indexed (h - 1) * kSmallSide + (w - 1);
        // each starts null and fills as sprites are made.
        mSmallSprites = std::make_unique<const uint32_t*[]>(kSmallSide * kSmallSide);
    }
    static_assert(kSmallSide == kTableSide);
    // Bounds far outside every place a particle may be drawn keep the sums below in range.
    static constexpr int64_t kBound = int64_t{1} << 30;
    const auto bound = [](int64_t v) {
        return static_cast<int32_t>(std::clamp(v, -kBound, kBound));
    };
    const Image* image = mDefinition.mImage;
    const PlaceFrame frame{mDrawOffsetX,
                           mDrawOffsetY,
                           static_cast<float>(image->mWidth),
                           static_cast<float>(image->mHeight),
                           static_cast<float>(std::max(image->mWidth, image->mHeight)),
                           bound(added.minX),
                           bound(added.minY),
                           bound(added.maxX),
                           bound(added.maxY),
                           added.shiftX,
                           added.shiftY,
                           static_cast<uint32_t>(added.adder.Stride())};
    uint32_t* const bits = added.adder.Bits();
    for (int32_t start = 0; start < mLiveCount; start += kLanes) {
        const Block& block = mBlocks[static_cast<size_t>(start / kLanes)];
        const int32_t n = std::min(kLanes, mLiveCount - start);
        // The next block's values drawing reads, fetched while this one is drawn: the step
        // before went through every system, and these are in far caches by now.
        const auto next = static_cast<size_t>(start / kLanes + 1);
        if (n == kLanes && next < mBlocks.size()) {
            for (size_t k = 0; k < kDrawnValues; ++k) {
                __builtin_prefetch(mBlocks[next].mValue[k], 0, 0);
            }
        }
        Places at;
        PlaceBlock(block.mValue[0], n, frame, at);
        for (int32_t lane = 0; lane < n; ++lane) {
            if (at.drawn[lane] == 0) {
                continue;
            }
            // Lanes PlaceBlock marks quick carry a table entry and a target offset already worked
            // out, so they skip AddPlaced's cutting; with a clip polygon every lane goes the long
            // way.
            if (!clipped && at.quick[lane] != 0) {
                const uint32_t* sprite = mSmallSprites[static_cast<size_t>(at.entry[lane])];
                if (sprite != nullptr) {
                    // Pending stamps are drawn first, so stamps and added sprites reach the target
                    // in particle order.
                    batch.Flush(g);
                    added.placed[added.count++] = {sprite,
                                                   bits + at.offset[lane],
                                                   static_cast<size_t>(at.w[lane]),
                                                   at.w[lane],
                                                   at.h[lane],
                                                   at.tint[lane]};
                    if (added.count == added.placed.size()) {
                        added.Flush();
                    }
                    continue;
                }
            }
            // The polygon test uses the truncated centre, as the per-particle path does.
            if (clipped && !InsidePolygon(mClip, Trunc(block.mValue[kX][lane] + mDrawOffsetX),
                                          Trunc(block.mValue[kY][lane] + mDrawOffsetY))) {
                continue;
            }
            AddPlaced(g, batch, added, start + lane, at.left[lane], at.top[lane], at.w[lane],
                      at.h[lane], at.tint[lane]);
        }
    }
    added.Flush();
}

// Uses a small sprite of exactly w by h, making it on first use; sizes without one go through
// DrawParticle after the queue is drained.
void zmParticleSystem::AddPlaced(Graphics* g, StampBatch& batch, AddedSprites& added, int32_t i,
                                 int32_t left, int32_t top, int32_t w, int32_t h, uint32_t tint) {
    // Unsigned, a side below 1 is out of range too.
    const auto column = static_cast<uint32_t>(w - 1);
    const auto row = static_cast<uint32_t>(h - 1);
    const uint32_t* sprite = nullptr;
    if (column < kSmallSide && row < kSmallSide) {
        sprite = mSmallSprites[row * kSmallSide + column];
        if (sprite == nullptr) {
            sprite = NewSmallSprite(w, h, added.adder);
        }
    }
    if (sprite == nullptr) {
        // The rest keep their order.
        added.Flush();
        DrawParticle(g, GetParticle(i), batch);
        return;
    }
    // Cut to the clip as the context cuts a stamp; wholly outside, nothing is drawn.
    const int64_t cutLeft = std::max<int64_t>(left, added.minX);
    const int64_t cutTop = std::max<int64_t>(top, added.minY);
    const int64_t cutRight = std::min<int64_t>(int64_t{left} + w, added.maxX);
    const int64_t cutBottom = std::min<int64_t>(int64_t{top} + h, added.maxY);
    if (cutLeft >= cutRight || cutTop >= cutBottom) {
        return;
    }
    batch.Flush(g);
    // Example: left -3, w 8 and minX 0 give cutLeft 0, so the source starts 3 pixels into its row,
    // 5 columns are added, and the row stride stays 8.
    added.placed[added.count++] = {sprite +
                                       static_cast<size_t>(cutTop - top) * static_cast<size_t>(w) +
                                       static_cast<size_t>(cutLeft - left),
                                   added.adder.At(static_cast<int32_t>(cutLeft + added.shiftX),
                                                  static_cast<int32_t>(cutTop + added.shiftY)),
                                   static_cast<size_t>(w),
                                   static_cast<int32_t>(cutRight - cutLeft),
                                   static_cast<int32_t>(cutBottom - cutTop),
                                   tint};
    if (added.count == added.placed.size()) {
        added.Flush();
    }
}

// Non-accelerated additive particles are stamped as a pre-stretched sprite, or stretched directly
// when none can be made; every other case draws the image through a transform of rotation by spin
// times age and scale, at the particle's centre.
void zmParticleSystem::DrawParticle(Graphics* g, const Particle& p, StampBatch& batch) {
    Placement at;
    if (!Place(p, at)) {
        return;
    }
    Image* image = mDefinition.mImage;
    if (!mAccelerated && mAdditive != 0) {
        // Neighbouring particles are mostly of one size.
        MemoryImage* scaled = at.w == mLastScaledW && at.h == mLastScaledH ? mLastScaled : nullptr;
        if (scaled == nullptr) {
            scaled = ScaledSprite(at.w, at.h);
            mLastScaled = scaled;
            mLastScaledW = at.w;
            mLastScaledH = at.h;
        }
        if (scaled != nullptr) {
            // Batched: the sprite of its size added unstretched, as most particles are drawn.
            batch.Add(g, scaled, at.left, at.top, at.color);
            return;
        }
        batch.Flush(g);
        g->SetColor(at.color);
        g->DrawImageStretched(image, at.left, at.top, at.w, at.h);
        return;
    }
    batch.Flush(g);
    g->SetColor(at.color);
    Transform2D transform;
    transform.Rotate(p.spin * p.age);
    transform.Scale(p.scale, p.scale);
    if (mAccelerated) {
        g->DrawImageTransformF(image, transform, at.x, at.y);
    } else {
        g->DrawImageTransform(image, transform, at.x, at.y);
    }
}

// Only sprites the adder takes enter the table; the stored pointer is to the sprite's pixels,
// which live as long as mScaled keeps the sprite.
const uint32_t* zmParticleSystem::NewSmallSprite(int32_t w, int32_t h, const SpriteAdder& adder) {
    MemoryImage* sprite = ScaledSprite(w, h);
    if (sprite == nullptr || !adder.Takes(*sprite)) {
        return nullptr;
    }
    return mSmallSprites[static_cast<size_t>((h - 1) * kSmallSide + (w - 1))] = sprite->mBits.get();
}

// mScaled holds a list of (height, sprite) pairs per width from 0 to kMaxScaledSide; a change of
// image empties it, and after kMaxScaledSprites sprites new sizes get null.
MemoryImage* zmParticleSystem::ScaledSprite(int32_t w, int32_t h) {
    if (mScaledFrom != mDefinition.mImage) {
        mScaled.clear();
        mScaledCount = 0;
        mScaledFrom = mDefinition.mImage;
    }
    if (w < 1 || h < 1 || w > kMaxScaledSide || h > kMaxScaledSide) {
        return nullptr;
    }
    if (mScaled.empty()) {
        mScaled.resize(kMaxScaledSide + 1);
    }
    auto& column = mScaled[static_cast<size_t>(w)];
    for (const auto& [height, sprite] : column) {
        if (height == h) {
            return sprite.get();
        }
    }
    if (mScaledCount >= kMaxScaledSprites) {
        return nullptr;
    }
    // Stretched onto opaque black by addition: what a stretched additive draw of the sprite
    // would add, so adding this unstretched gives the same picture.
    auto sprite = std::make_unique<MemoryImage>();
    sprite->Create(w, h);
    std::fill_n(sprite->GetBits(), static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    sprite->BitsChanged();
    Graphics g(sprite.get());
    g.SetDrawMode(kDrawModeAdditive);
    g.DrawImageStretched(mDefinition.mImage, 0, 0, w, h);
    sprite->CommitBits();
    ++mScaledCount;
    return column.emplace_back(h, std::move(sprite)).second.get();
}

// Only the clock and position are saved; live particles are not.
void zmParticleSystem::Save(ByteWriter& out) const {
    out.WriteF32(mClock);
    out.WriteF32(mCurX);
    out.WriteF32(mCurY);
}

// A saved clock above kUnplaced restarts the system at the saved position with a fresh clock and
// no particles; otherwise, or on a failed read, the system is left untouched.
void zmParticleSystem::Load(ByteReader& in) {
    const float clock = in.F32();
    const float x = in.F32();
    const float y = in.F32();
    if (!in.Failed() && clock > kUnplaced) {
        ResetAt(x, y);
    }
}

}  // namespace Vesk
