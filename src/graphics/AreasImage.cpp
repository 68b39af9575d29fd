/*
 * Wraps a target image so that drawing lands only inside a list of rectangular areas. Each call is
 * forwarded once per area it touches, with its clip narrowed to that area. mBounds, the union of
 * the non-empty areas, rejects calls that miss them all. With a still image, kShow copies the
 * still into the areas at construction and skips all drawing until StillPartEnds; kKeep copies the
 * drawn areas into the still at StillPartEnds. After StillPartEnds, drawing always goes through.
 * Lines are passed on whole rather than cut.
 */
#include "graphics/AreasImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "graphics/TransformMapping.h"

namespace Vesk {

namespace {

// How far filtering and anti-aliasing take a call's pixels past its geometry.
constexpr int32_t kMargin = 2;

bool Empty(const Rect& rect) {
    return rect.mWidth <= 0 || rect.mHeight <= 0;
}

int32_t ToEdge(double value) {
    // Clamping to ±2^30 before the cast keeps out-of-range doubles from overflowing int32. It also
    // leaves room for the margin and +1 added later.
    constexpr double kLimit = 1 << 30;
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
}

// The pixels from (minX, minY) to (maxX, maxY) and the margin round them; everything when the
// geometry is not finite.
Rect Reach(double minX, double minY, double maxX, double maxY) {
    // Non-finite geometry gets a ±2^29 square that meets every area; its width of 2^30 still fits
    // in int32.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
        !std::isfinite(maxY)) {
        constexpr int32_t kFar = 1 << 29;
        return Rect(-kFar, -kFar, 2 * kFar, 2 * kFar);
    }
    // For example, minX 3.4 and maxX 7.2 give left = 3 - 2 = 1 and width = 8 + 2 + 1 - 1 = 10. The
    // +1 includes the pixel column at ceil(maxX).
    const int32_t left = ToEdge(std::floor(minX)) - kMargin;
    const int32_t top = ToEdge(std::floor(minY)) - kMargin;
    return Rect(left, top, ToEdge(std::ceil(maxX)) + kMargin + 1 - left,
                ToEdge(std::ceil(maxY)) + kMargin + 1 - top);
}

// Takes the plain bounding box without checking for emptiness, so callers pass only non-empty
// rects.
Rect Union(const Rect& a, const Rect& b) {
    const int32_t left = std::min(a.mX, b.mX);
    const int32_t top = std::min(a.mY, b.mY);
    return Rect(left, top, std::max(a.mX + a.mWidth, b.mX + b.mWidth) - left,
                std::max(a.mY + a.mHeight, b.mY + b.mHeight) - top);
}

}  // namespace

// The target must be non-null, since its size is read at once. Without a still, the mode is forced
// to kDraw, so the still is never touched.
AreasImage::AreasImage(Image* target, std::span<const Rect> areas, Image* still, Still use)
    : mTarget(target),
      mAreas(areas.begin(), areas.end()),
      mStill(still),
      mUse(still != nullptr ? use : Still::kDraw) {
    mWidth = target->mWidth;
    mHeight = target->mHeight;
    for (const Rect& area : mAreas) {
        if (!Empty(area)) {
            mBounds = Empty(mBounds) ? area : Union(mBounds, area);
        }
    }
    // Each area gets the still's pixels at the same place. All drawing is then skipped until
    // StillPartEnds.
    if (mUse == Still::kShow) {
        for (const Rect& area : mAreas) {
            mTarget->Blt(mStill, area.mX, area.mY, area, Color::White, kDrawModeNormal);
        }
        mSkipping = true;
    }
}

// Under kKeep, the target's pixels in each area are copied into the still. Any mode ends in plain
// drawing, so a second call copies nothing.
void AreasImage::StillPartEnds() {
    if (mUse == Still::kKeep) {
        for (const Rect& area : mAreas) {
            mStill->Blt(mTarget, area.mX, area.mY, area, Color::White, kDrawModeNormal);
        }
    }
    mUse = Still::kDraw;
    mSkipping = false;
}

template <typename Call>
void AreasImage::EachClip(const Rect& reach, const Rect& clipRect, Call&& call) {
    // The reach is cut to the clip first. A call whose visible part misses the union of areas
    // costs no per-area work.
    const Rect clip = clipRect.Intersection(reach);
    if (Empty(clip.Intersection(mBounds))) {
        return;
    }
    for (const Rect& area : mAreas) {
        // The callee gets clipRect ∩ area, not intersected with reach; its own geometry limits
        // what it draws. Overlapping areas each get the call.
        const Rect cut = clipRect.Intersection(area);
        if (!Empty(cut) && !Empty(cut.Intersection(reach))) {
            call(cut);
        }
    }
}

// Takes the segment's bounding box with the margin and tests it against every area, not only
// mBounds.
bool AreasImage::ReachesAnArea(double startX, double startY, double endX, double endY) const {
    const Rect reach = Reach(std::min(startX, endX), std::min(startY, endY), std::max(startX, endX),
                             std::max(startY, endY));
    return std::any_of(mAreas.begin(), mAreas.end(),
                       [&](const Rect& area) { return !Empty(area.Intersection(reach)); });
}

void AreasImage::FillRect(const Rect& rect, const Color& color, DrawMode drawMode) {
    if (mSkipping) {
        return;
    }
    EachClip(rect, rect, [&](const Rect& cut) { mTarget->FillRect(cut, color, drawMode); });
}

void AreasImage::ClearRect(const Rect& rect) {
    if (mSkipping) {
        return;
    }
    EachClip(rect, rect, [&](const Rect& cut) { mTarget->ClearRect(cut); });
}

void AreasImage::DrawLine(double startX, double startY, double endX, double endY,
                          const Color& color, DrawMode drawMode) {
    if (mSkipping) {
        return;
    }
    // Cut, a line's pixels move; the areas take the lines they reach whole, so it goes once.
    if (ReachesAnArea(startX, startY, endX, endY)) {
        mTarget->DrawLine(startX, startY, endX, endY, color, drawMode);
    }
}

void AreasImage::DrawLineAA(double startX, double startY, double endX, double endY,
                            const Color& color, DrawMode drawMode) {
    if (mSkipping) {
        return;
    }
    if (ReachesAnArea(startX, startY, endX, endY)) {
        mTarget->DrawLineAA(startX, startY, endX, endY, color, drawMode);
    }
}

// Each span is cut to the area as a one-pixel-high rect. The per-area list reuses mSpans, and
// coverage arguments are passed on unchanged.
void AreasImage::FillScanLinesWithCoverage(Span* spans, int32_t spanCount, const Color& color,
                                           DrawMode drawMode, const uint8_t* coverage,
                                           int32_t coverX, int32_t coverY, int32_t coverWidth,
                                           int32_t coverHeight) {
    if (mSkipping) {
        return;
    }
    for (const Rect& area : mAreas) {
        mSpans.clear();
        for (int32_t i = 0; i < spanCount; ++i) {
            const Span& span = spans[i];
            const Rect cut = Rect(span.mX, span.mY, span.mWidth, 1).Intersection(area);
            if (!Empty(cut)) {
                mSpans.push_back(Span{cut.mY, cut.mX, cut.mWidth});
            }
        }
        if (!mSpans.empty()) {
            mTarget->FillScanLinesWithCoverage(mSpans.data(), static_cast<int32_t>(mSpans.size()),
                                               color, drawMode, coverage, coverX, coverY,
                                               coverWidth, coverHeight);
        }
    }
}

void AreasImage::Blt(Image* image, int32_t x, int32_t y, const Rect& srcRect, const Color& color,
                     DrawMode drawMode) {
    if (mSkipping) {
        return;
    }
    // The source rect moves with the cut. For example, placed at x = 10 and cut from x = 15, the
    // source starts 5 columns further right.
    const Rect placed(x, y, srcRect.mWidth, srcRect.mHeight);
    EachClip(placed, placed, [&](const Rect& cut) {
        mTarget->Blt(
            image, cut.mX, cut.mY,
            Rect(srcRect.mX + cut.mX - x, srcRect.mY + cut.mY - y, cut.mWidth, cut.mHeight), color,
            drawMode);
    });
}

void AreasImage::BltMirror(Image* image, int32_t x, int32_t y, const Rect& srcRect,
                           const Color& color, DrawMode drawMode) {
    if (mSkipping) {
        return;
    }
    const Rect placed(x, y, srcRect.mWidth, srcRect.mHeight);
    // For example, a 20-wide source at x = 0 cut to columns 5..14 reads source columns
    // srcX+5..srcX+14, since 20 - 5 - 10 = 5.
    EachClip(placed, placed, [&](const Rect& cut) {
        // Mirrored, the columns cut off on the left come off the source's right side.
        mTarget->BltMirror(image, cut.mX, cut.mY,
                           Rect(srcRect.mX + srcRect.mWidth - (cut.mX - x) - cut.mWidth,
                                srcRect.mY + cut.mY - y, cut.mWidth, cut.mHeight),
                           color, drawMode);
    });
}

void AreasImage::BltMany(std::span<const PlacedBlit> blits, DrawMode drawMode) {
    if (mSkipping) {
        return;
    }
    // A batch lies mostly inside one area or outside them all: such a batch goes on whole.
    int64_t left = INT64_MAX;
    int64_t top = INT64_MAX;
    int64_t right = INT64_MIN;
    int64_t bottom = INT64_MIN;
    for (const PlacedBlit& blit : blits) {
        left = std::min<int64_t>(left, blit.mX);
        top = std::min<int64_t>(top, blit.mY);
        right = std::max<int64_t>(right, int64_t{blit.mX} + blit.mSrcRect.mWidth);
        bottom = std::max<int64_t>(bottom, int64_t{blit.mY} + blit.mSrcRect.mHeight);
    }
    const auto inside = [&](const Rect& area) {
        return left >= area.mX && top >= area.mY && right <= int64_t{area.mX} + area.mWidth &&
               bottom <= int64_t{area.mY} + area.mHeight;
    };
    const auto apart = [&](const Rect& area) {
        return right <= area.mX || bottom <= area.mY || left >= int64_t{area.mX} + area.mWidth ||
               top >= int64_t{area.mY} + area.mHeight;
    };
    // The empty check comes first, because an empty batch leaves the bounds at their INT64
    // extremes.
    if (blits.empty() || apart(mBounds)) {
        return;
    }
    for (const Rect& area : mAreas) {
        // A batch wholly inside one area is forwarded once, unchanged, with no per-blit cutting.
        if (inside(area)) {
            mTarget->BltMany(blits, drawMode);
            return;
        }
    }
    for (const Rect& area : mAreas) {
        if (apart(area)) {
            continue;
        }
        // mBlits is reused per area. Each blit is trimmed to the area, and its source offset moves
        // by the amount cut off.
        mBlits.clear();
        for (const PlacedBlit& blit : blits) {
            const Rect placed(blit.mX, blit.mY, blit.mSrcRect.mWidth, blit.mSrcRect.mHeight);
            const Rect cut = placed.Intersection(area);
            if (Empty(cut)) {
                continue;
            }
            mBlits.push_back(
                PlacedBlit{blit.mImage, cut.mX, cut.mY,
                           Rect(blit.mSrcRect.mX + cut.mX - blit.mX,
                                blit.mSrcRect.mY + cut.mY - blit.mY, cut.mWidth, cut.mHeight),
                           blit.mColor});
        }
        if (!mBlits.empty()) {
            mTarget->BltMany(mBlits, drawMode);
        }
    }
}

void AreasImage::BltF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                      const Color& color, DrawMode drawMode) {
    if (mSkipping) {
        return;
    }
    // The reach covers the float position plus the source size. The call itself is unchanged, with
    // only its clip narrowed.
    const Rect reach = Reach(x, y, static_cast<double>(x) + srcRect.mWidth,
                             static_cast<double>(y) + srcRect.mHeight);
    EachClip(reach, clipRect,
             [&](const Rect& cut) { mTarget->BltF(image, x, y, srcRect, cut, color, drawMode); });
}

void AreasImage::BltRotated(Image* image, float x, float y, const Rect& srcRect,
                            const Rect& clipRect, const Color& color, DrawMode drawMode,
                            double angle, float centerX, float centerY) {
    if (mSkipping) {
        return;
    }
    const FRect box =
        RotatedBlitBox(x, y, srcRect.mWidth, srcRect.mHeight, angle, centerX, centerY);
    // A degenerate rotated box falls back to the clip, so only the clip decides which areas get
    // the call.
    const Rect reach = box.mWidth > 0 && box.mHeight > 0
                           ? Reach(box.mX, box.mY, box.mX + box.mWidth, box.mY + box.mHeight)
                           : clipRect;
    EachClip(reach, clipRect, [&](const Rect& cut) {
        mTarget->BltRotated(image, x, y, srcRect, cut, color, drawMode, angle, centerX, centerY);
    });
}

void AreasImage::StretchBlt(Image* image, const Rect& destRect, const Rect& srcRect,
                            const Rect& clipRect, const Color& color, DrawMode drawMode,
                            bool fastStretch) {
    if (mSkipping) {
        return;
    }
    // The reach is the destination rect, since stretching fills exactly that.
    const Rect reach =
        Reach(destRect.mX, destRect.mY, static_cast<double>(destRect.mX) + destRect.mWidth,
              static_cast<double>(destRect.mY) + destRect.mHeight);
    EachClip(reach, clipRect, [&](const Rect& cut) {
        mTarget->StretchBlt(image, destRect, srcRect, cut, color, drawMode, fastStretch);
    });
}

void AreasImage::StretchBltMirror(Image* image, const Rect& destRect, const Rect& srcRect,
                                  const Rect& clipRect, const Color& color, DrawMode drawMode,
                                  bool fastStretch) {
    if (mSkipping) {
        return;
    }
    const Rect reach =
        Reach(destRect.mX, destRect.mY, static_cast<double>(destRect.mX) + destRect.mWidth,
              static_cast<double>(destRect.mY) + destRect.mHeight);
    EachClip(reach, clipRect, [&](const Rect& cut) {
        mTarget->StretchBltMirror(image, destRect, srcRect, cut, color, drawMode, fastStretch);
    });
}

void AreasImage::BltMatrix(Image* image, float x, float y, const Matrix3x3& matrix,
                           const Rect& clipRect, const Color& color, DrawMode drawMode,
                           const Rect& srcRect, bool blend) {
    if (mSkipping) {
        return;
    }
    // No geometry bound is worked out for a matrix; every area meeting the clip gets the call.
    EachClip(clipRect, clipRect, [&](const Rect& cut) {
        mTarget->BltMatrix(image, x, y, matrix, cut, color, drawMode, srcRect, blend);
    });
}

void AreasImage::BltTrianglesTex(Image* texture, const TriVertex (*triangles)[3],
                                 int32_t triangleCount, const Rect& clipRect, const Color& color,
                                 DrawMode drawMode, float tx, float ty, bool blend) {
    if (mSkipping) {
        return;
    }
    // Triangles get no bound either; the clip alone selects the areas.
    EachClip(clipRect, clipRect, [&](const Rect& cut) {
        mTarget->BltTrianglesTex(texture, triangles, triangleCount, cut, color, drawMode, tx, ty,
                                 blend);
    });
}

}  // namespace Vesk
