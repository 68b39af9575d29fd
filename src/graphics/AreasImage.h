#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/Image.h"

namespace Vesk {

// Stands in for a picture while only some of its areas are drawn again: each drawing call goes
// on to the picture cut to each area it reaches, so that one walk of the widgets draws every
// area. Calls whose pixels may move when cut (lines, coverage, turned and stretched blits) go
// on with their clip narrowed to the area, as a context clipped to that area would hand them.
class AreasImage : public Image {
public:
    // What becomes of the part drawn before StillPartEnds, with a picture of it beside.
    enum class Still {
        kDraw,  // drawn, like the rest
        kShow,  // not drawn: the areas show the picture of it instead
        kKeep,  // drawn, then copied into the picture
    };

    // The areas are disjoint; the pictures outlive this.
    AreasImage(Image* target, std::span<const Rect> areas, Image* still = nullptr,
               Still use = Still::kDraw);

    // The smallest rectangle holding every area.
    const Rect& Bounds() const { return mBounds; }

    void FillRect(const Rect& rect, const Color& color, DrawMode drawMode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double startX, double startY, double endX, double endY, const Color& color,
                  DrawMode drawMode) override;
    void DrawLineAA(double startX, double startY, double endX, double endY, const Color& color,
                    DrawMode drawMode) override;
    void FillScanLinesWithCoverage(Span* spans, int32_t spanCount, const Color& color,
                                   DrawMode drawMode, const uint8_t* coverage, int32_t coverX,
                                   int32_t coverY, int32_t coverWidth,
                                   int32_t coverHeight) override;
    void Blt(Image* image, int32_t x, int32_t y, const Rect& srcRect, const Color& color,
             DrawMode drawMode) override;
    void BltMany(std::span<const PlacedBlit> blits, DrawMode drawMode) override;
    void BltF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
              const Color& color, DrawMode drawMode) override;
    void BltRotated(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                    const Color& color, DrawMode drawMode, double angle, float centerX,
                    float centerY) override;
    void StretchBlt(Image* image, const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                    const Color& color, DrawMode drawMode, bool fastStretch) override;
    void BltMatrix(Image* image, float x, float y, const Matrix3x3& matrix, const Rect& clipRect,
                   const Color& color, DrawMode drawMode, const Rect& srcRect, bool blend) override;
    void BltTrianglesTex(Image* texture, const TriVertex (*triangles)[3], int32_t triangleCount,
                         const Rect& clipRect, const Color& color, DrawMode drawMode, float tx,
                         float ty, bool blend) override;
    void BltMirror(Image* image, int32_t x, int32_t y, const Rect& srcRect, const Color& color,
                   DrawMode drawMode) override;
    void StretchBltMirror(Image* image, const Rect& destRect, const Rect& srcRect,
                          const Rect& clipRect, const Color& color, DrawMode drawMode,
                          bool fastStretch) override;
    void StillPartEnds() override;

private:
    // The clip each area leaves of `clipRect` for a call whose pixels lie within `reach`.
    template <typename Call>
    void EachClip(const Rect& reach, const Rect& clipRect, Call&& call);
    // Whether the line from start to end may touch an area.
    bool ReachesAnArea(double startX, double startY, double endX, double endY) const;

    Image* mTarget;
    std::vector<Rect> mAreas;
    Image* mStill;
    Still mUse;
    // Calls are dropped until the still part ends.
    bool mSkipping = false;
    // The areas' bounds: most calls of a frame miss them all.
    Rect mBounds;
    std::vector<PlacedBlit> mBlits;
    std::vector<Span> mSpans;
};

}  // namespace Vesk
