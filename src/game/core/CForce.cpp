/*
 * Animates and draws particles flowing along a cubic Bezier curve from a start point chosen by the
 * subclass to the level bar's fill boundary. SetUp builds one strand. While the bar is draining,
 * each Update steers the curve's two inner control points toward random targets, moves particles
 * along the curve, turns finished particles into fading sparks and emits new ones at a rate set by
 * Intensity and Share. Draw clips to the bar's tube and sends the particles as one cached batch of
 * stamps, rebuilt only when mChanges has moved. Saving keeps only the type id, and AfterLoad
 * builds a fresh strand.
 */
#include "game/core/CForce.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "game/core/BoardContext.h"
#include "game/core/CLevelProgressBar.h"
#include "game/core/GameMedia.h"
#include "graphics/DrawMode.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "util/ByteReader.h"
#include "util/ByteWriter.h"
#include "util/GameRandom.h"

namespace {

// A random offset from 0 toward d (either sign), so the wandering points stay between the ends.
double TowardSpan(Vesk::GameRandom& random, int32_t d) {
    // Without this guard the modulo below would divide by zero; a zero span gives a zero offset.
    if (d == 0) {
        return 0.0;
    }
    // The magnitude is drawn from 0..|d|-1 and then given d's sign. For example, d = -40 returns a
    // value from 0 down to -39.
    int32_t r = random.Next() % std::abs(d);
    return d > 0 ? r : -r;
}

// Cubic Bernstein form: t = 0 gives q0, t = 1 gives q3, and t = 0.5 gives (q0 + 3q1 + 3q2 + q3) /
// 8.
double Bezier(double t, double q0, double q1, double q2, double q3) {
    double u = 1.0 - t;
    return u * u * u * q0 + 3.0 * t * u * u * q1 + 3.0 * t * t * u * q2 + t * t * t * q3;
}

// With velocity +0.15 and the target 10 units to the right, dx * vx > 0, so the point has not
// passed. A zero velocity component counts as passed on that axis.
bool Reached(const CForce::Point2& point, const CForce::Point2& target,
             const CForce::Point2& velocity) {
    double dx = target.x - point.x;
    double dy = target.y - point.y;
    if (std::hypot(dx, dy) < CForce::kReachDistance) {
        return true;
    }
    // Each axis moves at its own fixed sign, so a point can pass its target without meeting it:
    // passed on both axes counts as reached.
    return dx * velocity.x <= 0.0 && dy * velocity.y <= 0.0;
}

}  // namespace

CForce::~CForce() = default;

// Gates both Update and Draw. It is false for a null board, a missing bar, or a drain speed that
// is not positive.
bool CForce::DrainRunning(Vesk::BoardContext* board) {
    if (board == nullptr) {
        return false;
    }
    CLevelProgressBar* bar = board->GetLevelBar();
    return bar != nullptr && bar->GetDrainSpeed() > 0.0;
}

// Without a bar, the end collapses onto the start, so HalfSpan becomes 0 and no wandering offsets
// are drawn.
CForce::Point2 CForce::EndPoint(Vesk::BoardContext& board, const Point2& start) const {
    CLevelProgressBar* bar = board.GetLevelBar();
    if (bar == nullptr) {
        return start;
    }
    return {start.x, double(bar->GetBottomY() - bar->GetFill())};
}

// Bumping mChanges invalidates every cached stamp list. The Strand holds two arrays of 10000
// records, so an existing allocation is reused rather than replaced. Only strand 0 is ever set up
// here.
void CForce::SetUp(Vesk::BoardContext& board) {
    ++mChanges;
    mBoard = &board;
    layer = kLayer;
    mStrandCount = 0;
    if (mStrands[0] == nullptr) {
        mStrands[0] = std::make_unique<Strand>();
    }
    SetUpStrand(board, *mStrands[0]);
    mStrandCount = 1;
}

// Truncates toward zero. A span of 75 gives 37, and -75 gives -37, which is negative when the end
// lies above the start.
int32_t CForce::HalfSpan(const Strand& strand) {
    return static_cast<int32_t>((strand.p[3].y - strand.p[0].y) * 0.5);
}

double CForce::RandomSign(Vesk::GameRandom& random) {
    return (random.Next() & 1) != 0 ? 1.0 : -1.0;
}

// target[0] lies near the start: shifted sideways by s times 0..49 and moved toward the end by up
// to |d|-1. target[1] mirrors this near the end, with the opposite sideways sign. For example,
// p3.y - p0.y = 100 gives d = 50, so target[0].y is in p0.y..p0.y+49.
void CForce::NewTargets(Vesk::BoardContext& board, Strand& strand, double s, double step) {
    Vesk::GameRandom& random = board.Random();
    const int32_t d = HalfSpan(strand);
    strand.target[0] = {strand.p[0].x + s * (random.Next() % 50),
                        strand.p[0].y + TowardSpan(random, d)};
    strand.target[1] = {strand.p[3].x - s * (random.Next() % 50),
                        strand.p[3].y - TowardSpan(random, d)};
    // velocity[i] belongs to control point p[i + 1]. Each axis gets a fixed ±step, pointing from
    // where the point is now toward its target.
    for (int i = 0; i < 2; ++i) {
        const Point2& point = strand.p[i + 1];
        strand.velocity[i].x = strand.target[i].x - point.x > 0.0 ? step : -step;
        strand.velocity[i].y = strand.target[i].y - point.y > 0.0 ? step : -step;
    }
}

void CForce::SetUpStrand(Vesk::BoardContext& board, Strand& strand) {
    Vesk::GameRandom& random = board.Random();
    strand.p[0] = StartPoint(board);
    strand.p[3] = EndPoint(board, strand.p[0]);
    const int32_t d = HalfSpan(strand);
    const double s = RandomSign(random);
    // The inner points start where targets would be drawn, using sign s. The targets then get a
    // separately drawn sign.
    strand.p[1] = {strand.p[0].x + s * (random.Next() % 50), strand.p[0].y + TowardSpan(random, d)};
    strand.p[2] = {strand.p[3].x - s * (random.Next() % 50), strand.p[3].y - TowardSpan(random, d)};
    NewTargets(board, strand, RandomSign(random), 0.15);
    strand.emissionRate = 30;
    strand.spread = 6;
    strand.speed = 0.001;
    strand.remainder = 0.0;
    // Zeroing the counts drops the particles and sparks of any earlier run without clearing the
    // arrays.
    strand.particleCount = 0;
    strand.sparkCount = 0;
    strand.started = false;
    strand.startTime = 0;
}

// Always returns 1. mChanges moves only while running, so cached stamps stay valid while the drain
// is stopped.
int CForce::Update(Vesk::ObjectOwner& owner) {
    CObject::Update(owner);
    Vesk::BoardContext* board = owner.AsBoard();
    if (!DrainRunning(board)) {
        return 1;
    }
    ++mChanges;
    for (int32_t i = 0; i < mStrandCount; ++i) {
        UpdateStrand(*board, *mStrands[i]);
    }
    return 1;
}

void CForce::UpdateStrand(Vesk::BoardContext& board, Strand& strand) {
    Vesk::GameRandom& random = board.Random();
    double rate = board.TimeRate();
    double now = board.GameTime();
    double k = std::clamp(Intensity(board), 0.0, 1.0);
    // Speed runs from 0.001 at k = 0 to 0.0075 at k = 1. Emission is 2 * (200k + 30) * share; for
    // example, k = 0.5 and share = 0.5 give 130.
    double speed = 0.0065 * k + 0.001;
    strand.speed = speed;
    strand.emissionRate =
        static_cast<int32_t>(2.0 * (200.0 * k + 30.0) * std::clamp(Share(board), 0.0, 1.0));
    // For the first 500 ms, speed is fixed at kWarmUpSpeed. Emission is scaled by the same ratio,
    // so particles stay spaced the same along the curve. For example, speed 0.001 multiplies
    // emission by 22.75. A startTime of 0 means not yet stamped.
    if (!strand.started) {
        strand.speed = kWarmUpSpeed;
        strand.emissionRate = static_cast<int32_t>(strand.emissionRate * (kWarmUpSpeed / speed));
        if (strand.startTime == 0) {
            strand.startTime = static_cast<int32_t>(std::lround(now));
        }
        if (now - strand.startTime > kWarmUpMs) {
            strand.started = true;
        }
    }

    // The end follows the bar's fill every update, so the curve stretches as the fill changes.
    strand.p[3] = EndPoint(board, strand.p[0]);
    bool reached = false;
    // Both inner points step, and new targets are drawn if either one has arrived.
    for (int i = 0; i < 2; ++i) {
        strand.p[i + 1].x += strand.velocity[i].x;
        strand.p[i + 1].y += strand.velocity[i].y;
        reached = reached || Reached(strand.p[i + 1], strand.target[i], strand.velocity[i]);
    }
    if (reached) {
        // The step scales with speed. At speed 0.0075 and rate 1 it is 0.15, the set-up step; at
        // warm-up speed it is about 0.455.
        double v = strand.speed * rate * 0.15 / 0.0075;
        const double s = RandomSign(random);
        // This return also skips this update's particle, spark and emission passes.
        if (HalfSpan(strand) == 0) {
            return;  // the ends meet: the points stay put this update
        }
        NewTargets(board, strand, s, v);
        // Gives 2..6; low bits 4..7 all clamp to 6, so half the draws give 6.
        strand.spread = std::min(2 + (random.Next() & 7), 6);
    }

    double advance = strand.speed * rate;
    // i advances only for kept particles. A removal swaps the last particle into slot i, and that
    // particle must be processed next.
    for (int32_t i = 0; i < strand.particleCount;) {
        Particle& particle = strand.particles[i];
        particle.t += advance;
        if (particle.t <= 1.0) {
            particle.alpha = static_cast<int32_t>(particle.alpha + particle.alphaStep * rate);
            // Alpha bounces: on leaving 0..255 it is clamped and its step reversed.
            if (particle.alpha < 0 || particle.alpha > 255) {
                particle.alpha = std::clamp(particle.alpha, 0, 255);
                particle.alphaStep = -particle.alphaStep;
            }
            double t = particle.t;
            // Every control point is shifted by the particle's offset, so each particle runs along
            // a parallel copy of the curve.
            particle.x =
                Bezier(t, strand.p[0].x + particle.offsetX, strand.p[1].x + particle.offsetX,
                       strand.p[2].x + particle.offsetX, strand.p[3].x + particle.offsetX);
            particle.y =
                Bezier(t, strand.p[0].y + particle.offsetY, strand.p[1].y + particle.offsetY,
                       strand.p[2].y + particle.offsetY, strand.p[3].y + particle.offsetY);
            ++i;
            continue;
        }
        // A particle past t = 1 becomes a spark at its last position, if a spark slot is free;
        // otherwise it simply vanishes. Drift is 0..1.9 in x and -2.0..2.0 in y.
        if (strand.sparkCount < kMaxParticles) {
            Spark& spark = strand.sparks[strand.sparkCount++];
            spark.alpha = 255;
            spark.driftX = (random.Next() % 20) * 0.1;
            spark.driftY = (random.Next() % 41 - 20) * 0.1;
            spark.x = particle.x;
            spark.y = particle.y;
            spark.scale = 1.0;
        }
        // Swap removal; particle order is not kept.
        particle = strand.particles[--strand.particleCount];
    }

    for (int32_t i = 0; i < strand.sparkCount;) {
        Spark& spark = strand.sparks[i];
        // At rate 1, a spark starting at 255 drops below 1 on its 26th decrement and is swapped
        // out.
        spark.alpha = static_cast<int32_t>(spark.alpha - 10.0 * rate);
        if (spark.alpha < 1) {
            spark = strand.sparks[--strand.sparkCount];
            continue;
        }
        spark.x += spark.driftX * rate;
        spark.y += spark.driftY * rate;
        spark.scale += 0.02 * rate;
        ++i;
    }

    // remainder carries fractional particles between updates. For example, emission 30, elapsed
    // 0.04 and rate 1 add 1.2: one particle, with 0.2 kept. lround can round up, leaving a
    // negative remainder, as 1.5 gives 2 and leaves -0.5.
    strand.remainder += strand.emissionRate * strand.elapsed * rate;
    int32_t n = static_cast<int32_t>(std::lround(strand.remainder));
    strand.remainder -= n;
    int32_t spread = std::max(strand.spread, 0);
    // Particles that do not fit under kMaxParticles are dropped; the leftover n is not carried
    // over.
    for (; n > 0 && strand.particleCount < kMaxParticles; --n) {
        Particle& particle = strand.particles[strand.particleCount++];
        particle.alpha = random.Next() & 255;
        particle.t = 0.0;
        particle.alphaStep = random.Next() % 7 - 3;
        // Clamping spread at 0 keeps the modulus at least 1. Offsets fall in -spread..spread.
        particle.offsetX = random.Next() % (2 * spread + 1) - spread;
        particle.offsetY = random.Next() % (2 * spread + 1) - spread;
        particle.x = strand.p[0].x + particle.offsetX;
        particle.y = strand.p[0].y + particle.offsetY;
    }
}

// mBoard comes from SetUp or Load. The tube clip is applied to a copy of g, so the caller's clip
// is untouched.
void CForce::Draw(Vesk::Graphics& g, Vesk::GameMedia& media) {
    if (!DrainRunning(mBoard)) {
        return;
    }
    // The strands wander; what shows of them stays inside the level bar's tube.
    Vesk::Graphics tube(g);
    const Vesk::Rect clip = mBoard->GetLevelBar()->Tube();
    tube.ClipRect(clip.mX, clip.mY, clip.mWidth, clip.mHeight);
    // A frame drawn again only where it changed draws the board once per area; the thousands of
    // particles are not walked in those that miss the tube.
    if (tube.mClipRect.mWidth <= 0 || tube.mClipRect.mHeight <= 0) {
        return;
    }
    for (int32_t i = 0; i < mStrandCount; ++i) {
        DrawStrand(tube, media, i);
    }
}

// The list is reused while mChanges, both image pointers and their sizes match the cached ones.
// Every rebuild takes a new generation. With both images, each particle yields two stamps centred
// on it: the glow at the particle's alpha and the small image at a third of it.
const CForce::Stamps& CForce::StampsOf(int32_t index, Vesk::Image* glow, Vesk::Image* small) {
    Stamps& kept = mStamps[static_cast<size_t>(index)];
    const std::array<int32_t, 4> sizes{
        glow != nullptr ? glow->GetWidth() : 0, glow != nullptr ? glow->GetHeight() : 0,
        small != nullptr ? small->GetWidth() : 0, small != nullptr ? small->GetHeight() : 0};
    if (kept.mChange == mChanges && kept.mGlow == glow && kept.mSmall == small &&
        kept.mSizes == sizes) {
        return kept;
    }
    kept.mChange = mChanges;
    kept.mGeneration = Vesk::Graphics::NewStampsGeneration();
    kept.mGlow = glow;
    kept.mSmall = small;
    kept.mSizes = sizes;
    const Strand& strand = *mStrands[static_cast<size_t>(index)];
    const Vesk::Color tint = Tint();
    std::vector<Vesk::Graphics::ImageStamp>& stamps = kept.mList;
    // Particle count times the number of non-null images: 0, 1 or 2 stamps per particle.
    stamps.resize(static_cast<size_t>(strand.particleCount) *
                  ((glow != nullptr) + (small != nullptr)));
    Vesk::Graphics::ImageStamp* out = stamps.data();
    for (int32_t i = 0; i < strand.particleCount; ++i) {
        const Particle& particle = strand.particles[i];
        int32_t px = static_cast<int32_t>(particle.x);
        int32_t py = static_cast<int32_t>(particle.y);
        if (glow != nullptr) {
            *out++ = {glow, px - glow->GetWidth() / 2, py - glow->GetHeight() / 2,
                      Vesk::Color(tint.GetRed(), tint.GetGreen(), tint.GetBlue(), particle.alpha)};
        }
        if (small != nullptr) {
            *out++ = {
                small, px - small->GetWidth() / 2, py - small->GetHeight() / 2,
                Vesk::Color(tint.GetRed(), tint.GetGreen(), tint.GetBlue(), particle.alpha / 3)};
        }
    }
    return kept;
}

// Colorizing and additive mode are set on g before the batch and also apply to the sparks. Sparks
// use the glow image stretched to the reference image's size times their scale, so a growing scale
// enlarges them. Sparks are skipped when either image is missing.
void CForce::DrawStrand(Vesk::Graphics& g, Vesk::GameMedia& media, int32_t index) {
    Vesk::Image* glow = media.GetImage(ParticleImage());
    Vesk::Image* small = media.GetImage(Vesk::GameImage::BlockBuxpbSmall);
    Vesk::Image* sizeRef = media.GetImage(Vesk::GameImage::GoodForceParticle);
    Vesk::Color tint = Tint();
    g.SetColorizeImages(true);
    g.SetDrawMode(Vesk::kDrawModeAdditive);
    // Thousands of particles: handed over as one batch, named so that a recording of the frame
    // reuses what it made of the batch while it is unchanged.
    const Stamps& stamps = StampsOf(index, glow, small);
    const std::array<Vesk::Image*, 2> pictures{glow, small};
    g.DrawImageStamps(stamps.mList, stamps.mGeneration, pictures);
    const Strand& strand = *mStrands[static_cast<size_t>(index)];
    if (glow == nullptr || sizeRef == nullptr) {
        return;
    }
    for (int32_t i = 0; i < strand.sparkCount; ++i) {
        const Spark& spark = strand.sparks[i];
        int32_t w = static_cast<int32_t>(sizeRef->GetWidth() * spark.scale);
        int32_t h = static_cast<int32_t>(sizeRef->GetHeight() * spark.scale);
        g.SetColor(Vesk::Color(tint.GetRed(), tint.GetGreen(), tint.GetBlue(), spark.alpha));
        g.DrawImageStretched(glow, static_cast<int32_t>(spark.x) - w / 2,
                             static_cast<int32_t>(spark.y) - h / 2, w, h);
    }
}

// No strand state is written. Load only records the board, and AfterLoad rebuilds the strand
// through SetUp.
int CForce::Save(Vesk::ByteWriter& out) {
    WriteTypeId(out, TypeId());
    return 1;
}

int CForce::Load(Vesk::ByteReader&, Vesk::BoardContext& board) {
    mBoard = &board;
    return 1;
}

int CForce::AfterLoad(Vesk::ObjectOwner& owner) {
    if (Vesk::BoardContext* board = owner.AsBoard()) {
        SetUp(*board);
    }
    return 1;
}
