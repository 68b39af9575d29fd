// The blits of a surface image: the choice between the display's copy, the
// memory image's routines on the bits and the software blitters on the locked
// surface, and the blitters' set-up (sources, clipping, locking).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/PixelBlend.h"
#include "graphics/SpanDrawer.h"
#include "graphics/TriangleSetup.h"
#include "platform/Surface.h"

namespace Vesk {

namespace {

using PixelBlend::ClampByte;

// Some form of the source's pixels exists to build its native data from.
bool SourceHasPixels(MemoryImage& source) {
    // With a colour table, only the indices count as pixels. Native data or bits alone are not
    // enough, because the blitters read through the indices.
    if (source.mPalette) {
        // Native data of a colour table is useless without the indices.
        return source.mPaletteIndices != nullptr;
    }
    // Evaluation stops at the first buffer already present, so GetBits is asked only when neither
    // mBits nor mNativeAlpha is set.
    return source.mBits || source.mNativeAlpha || source.GetBits() != nullptr;
}

// The triangle set-up's name for the surface's format; 0 when it has none.
uint32_t TriangleFormatOf(const SurfacePixels& pixels) {
    // Any 32-bit surface is taken as 888 without looking at its masks. 16-bit surfaces must match
    // one of the two mask sets exactly.
    if (pixels.mBitsPerPixel == 32) {
        return kFormat888;
    }
    if (pixels.mRedMask == 0xF800 && pixels.mGreenMask == 0x07E0 && pixels.mBlueMask == 0x001F) {
        return kFormat565;
    }
    if (pixels.mRedMask == 0x7C00 && pixels.mGreenMask == 0x03E0 && pixels.mBlueMask == 0x001F) {
        return kFormat555;
    }
    // Callers that get 0 draw nothing, but they still unlock the surface and free the buffers.
    return 0;
}

// The target points straight into the locked surface's bits, so it is usable only until
// UnlockSurface is called.
TriangleTarget TargetOf(const SurfacePixels& pixels, uint32_t format) {
    TriangleTarget target;
    target.mBits = pixels.mBits;
    target.mPitch = pixels.mPitch;
    target.mWidth = pixels.mWidth;
    target.mHeight = pixels.mHeight;
    target.mFormat = format;
    return target;
}

}  // namespace

// ---- Entry points ----------------------------------------------------------

void DDImage::Blt(Image* image, int32_t x, int32_t y, const Rect& srcRect, const Color& color,
                  DrawMode drawMode) {
    // A null source draws nothing and is not marked as used.
    if (image == nullptr) {
        return;
    }
    image->mUsedAsSource = true;
    // Pending bits are committed before any path is chosen, so the device, the memory image and
    // the surface all see the same pixels.
    CommitBits();
    // With a 3D device, a direct surface copy is used only for an opaque DDImage source that has a
    // surface, is drawn in normal mode and has a white tint. Every other case goes through the
    // device. This path returns before FreeNonSurfaceBuffers.
    if (Check3D()) {
        auto* ddSource = image->AsDDImage();
        if (ddSource != nullptr && ddSource->mSurface && drawMode == kDrawModeNormal &&
            color.IsWhite() && !ddSource->mHasAlpha) {
            HardwareCopy(ddSource, x, y, srcRect);
        } else if (D3DInterface* d3d = Get3DDevice(); d3d != nullptr) {
            d3d->Blt(image, static_cast<float>(x), static_cast<float>(y), srcRect, color, drawMode,
                     false);
        }
        return;
    }
    // Images that keep their own bits (alpha, transparency, a 3D display other than the cursor
    // area, or no display) are drawn by the memory image's routines. Without bits, nothing is
    // drawn.
    if (mHasAlpha || mHasTrans || (DisplayIs3D() && !IsCursorAreaImage()) || WithoutDisplay()) {
        if (GetBits() != nullptr) {
            MemoryImage::Blt(image, x, y, srcRect, color, drawMode);
        }
        return;
    }
    // Only the normal and additive modes reach the surface; any other draw mode draws nothing
    // here.
    if (drawMode == kDrawModeNormal) {
        NormalBlt(image, x, y, srcRect, color);
    } else if (drawMode == kDrawModeAdditive) {
        AdditiveBlt(image, x, y, srcRect, color);
    }
    // Freed only after a software blit, once the surface has been written.
    FreeNonSurfaceBuffers();
}

// True exactly when Blt would reach AdditiveBlt, with one extra condition: the image is not
// video-only, because BlitAdditive returns at once for video-only images.
bool DDImage::TakesAdditiveOnSurface() const {
    return !Check3D() && !mHasAlpha && !mHasTrans && !(DisplayIs3D() && !IsCursorAreaImage()) &&
           !WithoutDisplay() && !mVideoOnly;
}

// Additive batches are drawn on one lock with shared per-picture data. Every other case falls back
// to the base class.
void DDImage::BltMany(std::span<const PlacedBlit> blits, DrawMode drawMode) {
    CommitBits();
    // Drawn from itself, the image's own buffers must go after every blit, as Blt does.
    const bool fromItself = std::any_of(
        blits.begin(), blits.end(), [this](const PlacedBlit& blit) { return blit.mImage == this; });
    // Any blit whose source is this image also sends the whole batch to the base class.
    if (drawMode != kDrawModeAdditive || fromItself || !TakesAdditiveOnSurface()) {
        Image::BltMany(blits, drawMode);
        return;
    }
    SurfacePixels pixels;
    // If locking fails, the loop still marks each source as used but draws nothing.
    const bool locked = LockForDrawing(pixels);
    const AdditiveLayout layout = locked ? AdditiveLayoutOf(pixels) : AdditiveLayout{};
    AdditiveTint tint;
    // The tint is computed at the first drawn blit and again only when a blit's colour differs
    // from the last one. A run of same-coloured blits reuses it.
    bool haveTint = false;
    // The additive data of the last few pictures, which nothing in the batch changes.
    struct Known {
        MemoryImage* mImage = nullptr;
        bool mHasPixels = false;
        NativeBlitSource mNative;
        // The rows holding a pixel that adds anything, on byte lanes; found when first needed.
        bool mRowsKnown = false;
        int32_t mFirstRow = 0;
        int32_t mEndRow = 0;
    };
    // A four-entry cache replaced round-robin. With sources A B C D E, E overwrites A's entry, and
    // a later A then overwrites B's entry.
    std::array<Known, 4> known{};
    size_t nextKnown = 0;
    for (const PlacedBlit& blit : blits) {
        if (blit.mImage == nullptr) {
            continue;
        }
        blit.mImage->mUsedAsSource = true;
        auto* source = blit.mImage->AsMemoryImage();
        // Sources are marked as used even when nothing can be drawn from them.
        if (!locked || source == nullptr) {
            continue;
        }
        auto found = std::find_if(known.begin(), known.end(),
                                  [source](const Known& k) { return k.mImage == source; });
        BlitArea area{blit.mX,
                      blit.mY,
                      blit.mSrcRect.mX,
                      blit.mSrcRect.mY,
                      blit.mSrcRect.mWidth,
                      blit.mSrcRect.mHeight,
                      false};
        // Clipping comes before the cache lookup, so a blit that lies wholly off the surface never
        // evicts a cached picture.
        if (!ClipBlitArea(area, source->mWidth, source->mHeight, pixels.mWidth, pixels.mHeight)) {
            continue;
        }
        if (found == known.end()) {
            found = known.begin() + static_cast<std::ptrdiff_t>(nextKnown);
            nextKnown = (nextKnown + 1) % known.size();
            *found = Known{};
            found->mImage = source;
            // A false result is cached too, so later blits of a picture without pixels skip
            // without asking again.
            found->mHasPixels = AdditiveSource(*source, pixels, found->mNative);
        }
        if (!found->mHasPixels) {
            continue;
        }
        if (!haveTint || tint.mColor != blit.mColor) {
            tint = AdditiveTintOf(layout, blit.mColor);
            haveTint = true;
        }
        // A glow is a round spot in a square: its black rows add nothing, so they are skipped.
        if (tint.mByteLanes && found->mNative.mIndices == nullptr &&
            found->mNative.mNative != nullptr) {
            // The black rows are found once for each cached picture and then reused by every later
            // blit of it in the batch. They apply only when the tint works on byte lanes and the
            // source gives direct 32-bit native pixels rather than colour-table indices.
            if (!found->mRowsKnown) {
                found->mRowsKnown = true;
                // A row counts as black when every pixel's low 24 bits are zero; the top byte is
                // ignored.
                const auto black = [&](int32_t row) {
                    const uint32_t* p =
                        found->mNative.mNative + static_cast<size_t>(row) * source->mWidth;
                    return std::all_of(p, p + source->mWidth,
                                       [](uint32_t n) { return (n & 0x00FFFFFFu) == 0; });
                };
                // Black rows are trimmed from both ends. For a 16-row glow whose rows 0–2 and
                // 13–15 are black, this gives mFirstRow 3 and mEndRow 13. An all-black picture
                // ends with both at 16, so each of its blits is skipped.
                found->mFirstRow = 0;
                found->mEndRow = source->mHeight;
                while (found->mFirstRow < found->mEndRow && black(found->mFirstRow)) {
                    ++found->mFirstRow;
                }
                while (found->mEndRow > found->mFirstRow && black(found->mEndRow - 1)) {
                    --found->mEndRow;
                }
            }
            // The clipped source rows are intersected with the non-black rows. With srcY 0, height
            // 16 and rows 3..13, top is 3 and bottom is 13. The destination then moves down 3 and
            // the height becomes 10.
            const int32_t top = std::max(area.mSrcY, found->mFirstRow);
            const int32_t bottom = std::min(area.mSrcY + area.mHeight, found->mEndRow);
            if (bottom <= top) {
                continue;
            }
            area.mDestY += top - area.mSrcY;
            area.mSrcY = top;
            area.mHeight = bottom - top;
        }
        BlitNativeAdditive(pixels, area, found->mNative, tint);
    }
    // Unlocked only if the lock succeeded. The buffers are freed either way.
    if (locked) {
        UnlockSurface();
    }
    FreeNonSurfaceBuffers();
}

void DDImage::BltF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                   const Color& color, DrawMode drawMode) {
    if (image == nullptr) {
        return;
    }
    image->mUsedAsSource = true;
    // With a device, an untouched area goes as a plain subpixel blit and a partly clipped one goes
    // through BltClipF. For example, a 10×10 blit at (5,5) under clip (0,0,10,10) leaves 5×5 and
    // is clipped, while a clip that leaves nothing draws nothing.
    if (D3DInterface* d3d = Get3DDevice(); d3d != nullptr) {
        const FRect area(x, y, srcRect.mWidth, srcRect.mHeight);
        const FRect clipped =
            area.Intersection(FRect(clipRect.mX, clipRect.mY, clipRect.mWidth, clipRect.mHeight));
        if (clipped.mWidth == area.mWidth && clipped.mHeight == area.mHeight) {
            d3d->Blt(image, x, y, srcRect, color, drawMode, true);
        } else if (clipped.mWidth > 0.0 && clipped.mHeight > 0.0) {
            d3d->BltClipF(image, x, y, srcRect, &clipRect, color, drawMode);
        }
        return;
    }
    // Without a device, the fractional position goes through BltRotated with zero angle and zero
    // centre.
    BltRotated(image, x, y, srcRect, clipRect, color, drawMode, 0.0, 0.0f, 0.0f);
}

void DDImage::BltMirror(Image* image, int32_t x, int32_t y, const Rect& srcRect, const Color& color,
                        DrawMode drawMode) {
    CommitBits();
    // The device draws the mirrored blit; without one, nothing is drawn.
    if (Check3D()) {
        if (D3DInterface* d3d = Get3DDevice(); d3d != nullptr) {
            d3d->BltMirror(image, static_cast<float>(x), static_cast<float>(y), srcRect, color,
                           drawMode);
        }
        return;
    }
    // Only normal and additive modes are mirrored; other modes draw nothing.
    if (drawMode == kDrawModeNormal) {
        NormalBltMirror(image, x, y, srcRect, color);
    } else if (drawMode == kDrawModeAdditive) {
        AdditiveBltMirror(image, x, y, srcRect, color);
    }
    FreeNonSurfaceBuffers();
}

void DDImage::BltMatrix(Image* image, float x, float y, const Matrix3x3& matrix,
                        const Rect& clipRect, const Color& color, DrawMode drawMode,
                        const Rect& srcRect, bool blend) {
    if (image == nullptr) {
        return;
    }
    image->mUsedAsSource = true;
    // The device receives the clip rectangle and the offset along with the matrix.
    if (Check3D()) {
        if (D3DInterface* d3d = Get3DDevice(); d3d != nullptr) {
            d3d->BltTransformed(image, &clipRect, color, drawMode, srcRect, matrix, blend, x, y,
                                true);
        }
        return;
    }
    // An image that keeps its bits has no surface to lock (alpha never gets
    // one): the matrix is drawn into the bits, as the other blits do.
    if (mHasAlpha || mHasTrans || DisplayIs3D() || WithoutDisplay()) {
        if (GetBits() != nullptr) {
            MemoryImage::BltMatrix(image, x, y, matrix, clipRect, color, drawMode, srcRect, blend);
        }
        return;
    }
    // If the surface cannot be locked, nothing is drawn and no buffers are freed.
    SurfacePixels pixels;
    if (!LockForDrawing(pixels)) {
        return;
    }
    const uint32_t format = TriangleFormatOf(pixels);
    auto* source = image->AsMemoryImage();
    // Drawing needs a known surface format, a memory-image source and a non-empty source
    // rectangle. Otherwise the lock is simply released.
    if (format != 0 && source != nullptr && srcRect.mWidth > 0 && srcRect.mHeight > 0) {
        TexelVertex quad[4];
        // The matrix and offset place the four corners of srcRect. As a four-vertex strip, they
        // make two triangles.
        MatrixBlitQuad(matrix, x, y, srcRect, quad);
        TriangleDraw draw;
        draw.mTexture = source;
        draw.mTextureRect = srcRect;
        draw.mClip = clipRect;
        draw.mColor = color;
        draw.mDrawMode = drawMode;
        draw.mBlend = blend;
        DrawTriangleStrip(TargetOf(pixels, format), draw, quad, 4);
    }
    UnlockSurface();
    FreeNonSurfaceBuffers();
}

void DDImage::BltTrianglesTex(Image* texture, const TriVertex (*triangles)[3],
                              int32_t triangleCount, const Rect& clipRect, const Color& color,
                              DrawMode drawMode, float tx, float ty, bool blend) {
    // A null texture is allowed and draws untextured triangles. A texture that is not a memory
    // image draws nothing.
    MemoryImage* source = nullptr;
    if (texture != nullptr) {
        texture->mUsedAsSource = true;
        source = texture->AsMemoryImage();
        if (source == nullptr) {
            return;
        }
    }
    if (Check3D()) {
        // The device clips to the screen; the clip rectangle is not passed on.
        if (D3DInterface* d3d = Get3DDevice(); d3d != nullptr) {
            d3d->BltTriangles(triangles, triangleCount, color, drawMode, texture, tx, ty, blend);
        }
        return;
    }
    // The bits path is also forced to normal mode.
    if (mHasAlpha || mHasTrans || DisplayIs3D() || WithoutDisplay()) {
        if (GetBits() != nullptr) {
            MemoryImage::BltTrianglesTex(texture, triangles, triangleCount, clipRect, color,
                                         kDrawModeNormal, tx, ty, blend);
        }
        return;
    }
    // Checked only here, after the device and bits paths, which are handed the triangles as given.
    if (triangles == nullptr || triangleCount <= 0) {
        return;
    }
    SurfacePixels pixels;
    if (!LockForDrawing(pixels)) {
        return;
    }
    const uint32_t format = TriangleFormatOf(pixels);
    if (format != 0) {
        const TriangleTarget target = TargetOf(pixels, format);
        // Without a texture the texture size is 0×0, so the texture coordinates scale to nothing.
        const int32_t textureWidth = source != nullptr ? source->mWidth : 0;
        const int32_t textureHeight = source != nullptr ? source->mHeight : 0;
        TriangleDraw draw;
        draw.mTexture = source;
        draw.mTextureRect = Rect(0, 0, textureWidth, textureHeight);
        draw.mClip = clipRect;
        draw.mColor = color;
        // Software triangles always draw normally.
        draw.mDrawMode = kDrawModeNormal;
        draw.mBlend = blend;
        // Each triangle is drawn on its own as a three-vertex strip, sharing one draw set-up.
        for (int32_t t = 0; t < triangleCount; ++t) {
            TexelVertex corners[3];
            bool vertexColors = false;
            for (int i = 0; i < 3; ++i) {
                corners[i] = ToTexelVertex(triangles[t][i], tx, ty, textureWidth, textureHeight);
                // Vertex colours are switched on per triangle, as soon as any of its three corners
                // has a non-zero colour.
                vertexColors = vertexColors || triangles[t][i].color != 0;
            }
            draw.mVertexColors = vertexColors;
            DrawTriangleStrip(target, draw, corners, 3);
        }
    }
    UnlockSurface();
    FreeNonSurfaceBuffers();
}

void DDImage::FillScanLinesWithCoverage(Span* spans, int32_t spanCount, const Color& color,
                                        DrawMode drawMode, const uint8_t* coverage, int32_t coverX,
                                        int32_t coverY, int32_t coverWidth, int32_t coverHeight) {
    if (spans == nullptr || spanCount <= 0) {
        return;
    }
    if (Check3D()) {
        // The spans are filled into an image of their bounding box (as far as the screen
        // reaches), which is then blitted through the device.
        int64_t left = INT64_MAX;
        int64_t top = INT64_MAX;
        int64_t right = INT64_MIN;
        int64_t bottom = INT64_MIN;
        // The bounds are kept in 64 bits so that x + width cannot overflow. Right is the last
        // covered column and bottom the last row, both inclusive. For spans (x −5, width 20, row
        // 3) and (x 10, width 4, row 7), this gives left −5, right 14, top 3 and bottom 7.
        for (int32_t i = 0; i < spanCount; ++i) {
            left = std::min<int64_t>(left, spans[i].mX);
            top = std::min<int64_t>(top, spans[i].mY);
            right = std::max<int64_t>(right, int64_t{spans[i].mX} + spans[i].mWidth - 1);
            bottom = std::max<int64_t>(bottom, spans[i].mY);
        }
        // The box is cut to the image. In the example, left becomes 0, giving a 15×5 box if the
        // image is wide enough.
        left = std::max<int64_t>(left, 0);
        top = std::max<int64_t>(top, 0);
        right = std::min<int64_t>(right, int64_t{mWidth} - 1);
        bottom = std::min<int64_t>(bottom, int64_t{mHeight} - 1);
        // Spans lying wholly off the image draw nothing.
        if (right < left || bottom < top) {
            return;
        }
        auto rebase = [](int64_t value, int64_t by) {
            return static_cast<int32_t>(std::clamp<int64_t>(value - by, INT32_MIN, INT32_MAX));
        };
        // The caller's spans are rewritten in place into box coordinates.
        for (int32_t i = 0; i < spanCount; ++i) {
            spans[i].mX = rebase(spans[i].mX, left);
            spans[i].mY = rebase(spans[i].mY, top);
        }
        const auto x = static_cast<int32_t>(left);
        const auto y = static_cast<int32_t>(top);
        const auto width = static_cast<int32_t>(right - left + 1);
        const auto height = static_cast<int32_t>(bottom - top + 1);
        MemoryImage covered(mApp);
        covered.Create(width, height);
        // The base class's fill is named explicitly, so that it fills the temporary box and not
        // this image. The mask origin is shifted by the same offsets, which keeps the mask aligned
        // with the spans.
        covered.MemoryImage::FillScanLinesWithCoverage(spans, spanCount, color, drawMode, coverage,
                                                       rebase(coverX, left), rebase(coverY, top),
                                                       coverWidth, coverHeight);
        // The colour is already in the box's pixels, so the box is blitted with a white tint and
        // the caller's draw mode.
        Blt(&covered, x, y, Rect(0, 0, width, height), Color::White, drawMode);
        return;
    }
    // On the surface, each covered pixel is blended toward the colour; drawMode is not consulted.
    SurfacePixels pixels;
    if (!LockForDrawing(pixels)) {
        return;
    }
    const uint32_t masks[3] = {pixels.mRedMask, pixels.mGreenMask, pixels.mBlueMask};
    const uint32_t values[3] = {ClampByte(color.mRed), ClampByte(color.mGreen),
                                ClampByte(color.mBlue)};
    // Each 8-bit channel is scaled into its mask. For 565 red at 128: 128 × 0xF800 >> 8 = 0x7C00,
    // which masks to 0x7800.
    uint32_t cd = 0;
    for (int c = 0; c < 3; ++c) {
        cd |= ((values[c] * masks[c]) >> 8) & masks[c];
    }
    const uint32_t ca = ClampByte(color.mAlpha);
    // Each channel mixes the destination and the colour by a/256. At a = 0 the channel is left
    // unchanged. Bits outside the three masks come out as zero.
    auto blend = [&](uint32_t d, uint32_t a) {
        uint32_t out = 0;
        for (uint32_t m : masks) {
            out |= ((((d & m) * (256 - a)) + ((cd & m) * a)) >> 8) & m;
        }
        return out;
    };
    // A null mask draws nothing, but the surface is still locked and unlocked.
    for (int32_t i = 0; i < spanCount && coverage != nullptr; ++i) {
        const Span& span = spans[i];
        const int64_t y = span.mY;
        const int64_t cy = y - coverY;
        // Rows outside the surface or outside the mask are skipped.
        if (y < 0 || y >= pixels.mHeight || cy < 0 || cy >= coverHeight) {
            continue;
        }
        // Only pixels inside the surface and inside the coverage mask.
        const int64_t left = std::max<int64_t>({span.mX, 0, coverX});
        // Right is exclusive: the end of the span, the surface width or the mask's right edge,
        // whichever is smallest.
        const int64_t right = std::min<int64_t>(
            {int64_t{span.mX} + span.mWidth, pixels.mWidth, int64_t{coverX} + coverWidth});
        // The mask row is indexed by x − coverX, so column coverX maps to the mask's first byte.
        const uint8_t* cov = coverage + cy * coverWidth;
        uint8_t* row = pixels.mBits + static_cast<ptrdiff_t>(pixels.mPitch) * y;
        for (int64_t x = left; x < right; ++x) {
            // Coverage is scaled by the colour's alpha. At alpha 255, coverage 255 gives 255, 127
            // gives 127, and 0 gives 0.
            const uint32_t a = ((static_cast<uint32_t>(cov[x - coverX]) + 1) * ca) >> 8;
            // Any depth other than 16 bits is written as 32-bit pixels.
            if (pixels.mBitsPerPixel == 16) {
                auto* p = reinterpret_cast<uint16_t*>(row) + x;
                *p = static_cast<uint16_t>(blend(*p, a));
            } else {
                auto* p = reinterpret_cast<uint32_t*>(row) + x;
                *p = blend(*p, a);
            }
        }
    }
    UnlockSurface();
    FreeNonSurfaceBuffers();
}

bool DDImage::Palletize() {
    // The surface is deleted only when the base conversion succeeds; on failure it is kept.
    if (!MemoryImage::Palletize()) {
        return false;
    }
    DeleteDDSurface();
    return true;
}

// ---- Software blitters -----------------------------------------------------

bool DDImage::HardwareCopy(DDImage* source, int32_t x, int32_t y, const Rect& srcRect) {
    // Returns false only when either image has no surface. A copy that clips away entirely still
    // counts as done.
    platform::Surface* dest = GetSurface();
    if (dest == nullptr) {
        return false;
    }
    platform::Surface* from = source->GetSurface();
    if (from == nullptr) {
        return false;
    }
    BlitArea area{x, y, srcRect.mX, srcRect.mY, srcRect.mWidth, srcRect.mHeight, false};
    // Each side is clipped to the smaller of its image size and its surface size.
    if (!ClipBlitArea(area, std::min(source->mWidth, from->Width()),
                      std::min(source->mHeight, from->Height()), std::min(mWidth, dest->Width()),
                      std::min(mHeight, dest->Height()))) {
        return true;
    }
    // The copy runs only between unlocked surfaces; outer locks are taken again afterwards.
    const bool relock = mLockCount > 0;
    if (relock) {
        dest->Unlock();
    }
    // When the source is this image, its one lock was already released above and is not released
    // twice.
    const bool relockSource = source != this && source->mLockCount > 0;
    if (relockSource) {
        from->Unlock();
    }
    const platform::SurfaceRect destRect{area.mDestX, area.mDestY, area.mDestX + area.mWidth,
                                         area.mDestY + area.mHeight};
    const platform::SurfaceRect sourceRect{area.mSrcX, area.mSrcY, area.mSrcX + area.mWidth,
                                           area.mSrcY + area.mHeight};
    // A source with transparency is copied with its source colour key.
    dest->Blt(&destRect, *from, &sourceRect,
              source->mHasTrans ? platform::BltKey::Source : platform::BltKey::None);
    // The source is locked again before the destination. If relocking fails, the lock count and
    // description are cleared, so the image no longer counts as locked.
    if (relockSource) {
        platform::LockedSurface desc;
        if (platform::Succeeded(from->Lock(desc))) {
            source->mLockedSurfaceDesc = desc;
        } else {
            source->mLockCount = 0;
            source->mLockedSurfaceDesc = platform::LockedSurface{};
        }
    }
    if (relock) {
        platform::LockedSurface desc;
        if (platform::Succeeded(dest->Lock(desc))) {
            mLockedSurfaceDesc = desc;
        } else {
            mLockCount = 0;
            mLockedSurfaceDesc = platform::LockedSurface{};
        }
    }
    return true;
}

void DDImage::NormalBlt(Image* image, int32_t x, int32_t y, const Rect& srcRect,
                        const Color& color) {
    if (image == nullptr) {
        return;
    }
    image->mUsedAsSource = true;
    MemoryImage* source = image->AsMemoryImage();
    DDImage* ddSource = image->AsDDImage();
    if (source == nullptr) {
        return;
    }
    // The source's pending bits are committed before they are read.
    source->CommitBits();
    const bool white = color.IsWhite();
    BlitArea area{x, y, srcRect.mX, srcRect.mY, srcRect.mWidth, srcRect.mHeight, false};

    // A volatile source without a surface of its own is copied straight from its bits or its
    // colour table, when untinted and when this image is not video-only.
    if (source->mVolatile && !(ddSource != nullptr && ddSource->mSurface) && !mVideoOnly && white) {
        SurfacePixels pixels;
        if (!LockForDrawing(pixels)) {
            return;
        }
        StraightBlitSource straight;
        straight.mStride = source->mWidth;
        if (source->mPalette && source->mPaletteIndices) {
            straight.mPixels = source->mPalette.get();
            straight.mIndices = source->mPaletteIndices.get();
        } else {
            straight.mPixels = source->GetBits();
        }
        // Without readable pixels, or when clipped away, nothing is drawn, but the surface is
        // still unlocked.
        if (straight.mPixels != nullptr &&
            ClipBlitArea(area, source->mWidth, source->mHeight, pixels.mWidth, pixels.mHeight)) {
            BlitStraightVolatile(pixels, area, straight);
        }
        UnlockSurface();
        return;
    }

    // Opaque untinted sources use a surface copy when they have a surface. They do not when the
    // source wants video memory and this image does not; those are drawn in software instead.
    if (!source->mHasAlpha && white) {
        if (ddSource != nullptr && !(ddSource->mWantVideoMemory && !mWantVideoMemory) &&
            ddSource->GetSurface() != nullptr) {
            HardwareCopy(ddSource, x, y, srcRect);
            return;
        }
        // A video-only image takes no software drawing.
        if (mVideoOnly) {
            return;
        }
        SurfacePixels pixels;
        if (!LockForDrawing(pixels)) {
            return;
        }
        if (ClipBlitArea(area, source->mWidth, source->mHeight, pixels.mWidth, pixels.mHeight) &&
            SourceHasPixels(*source)) {
            NativeBlitSource native;
            native.mNative = source->GetNativeAlphaData(NativeLayout(pixels));
            native.mIndices = source->mPalette ? source->mPaletteIndices.get() : nullptr;
            native.mStride = source->mWidth;
            // The blitter is told whether the source has transparent pixels.
            BlitNativeOpaque(pixels, area, native, source->mHasTrans);
        }
        UnlockSurface();
        return;
    }

    if (mVideoOnly) {
        return;
    }
    // Sources with alpha, or with a tint, are drawn through the alpha blitter.
    BlitAlphaRoad(source, area, color);
}

void DDImage::NormalBltMirror(Image* image, int32_t x, int32_t y, const Rect& srcRect,
                              const Color& color) {
    if (image == nullptr) {
        return;
    }
    image->mUsedAsSource = true;
    auto* source = image->AsMemoryImage();
    if (source == nullptr || mVideoOnly) {
        return;
    }
    source->CommitBits();
    // Mirrored blits always take the alpha blitter, even for opaque sources.
    BlitAlphaRoad(source,
                  BlitArea{x, y, srcRect.mX, srcRect.mY, srcRect.mWidth, srcRect.mHeight, true},
                  color);
}

void DDImage::BlitAlphaRoad(MemoryImage* source, const BlitArea& wanted, const Color& color) {
    SurfacePixels pixels;
    if (!LockForDrawing(pixels)) {
        return;
    }
    BlitArea area = wanted;
    if (ClipBlitArea(area, source->mWidth, source->mHeight, pixels.mWidth, pixels.mHeight) &&
        SourceHasPixels(*source)) {
        NativeBlitSource native;
        // The alpha blitter receives the native data together with the run-length alpha runs and
        // spans.
        native.mNative = source->GetNativeAlphaData(NativeLayout(pixels));
        native.mRuns = source->GetRLAlphaData();
        native.mSpans = source->GetRLAlphaSpans();
        native.mIndices = source->mPalette ? source->mPaletteIndices.get() : nullptr;
        native.mStride = source->mWidth;
        BlitNativeAlpha(pixels, area, native, color);
    }
    UnlockSurface();
}

void DDImage::AdditiveBlt(Image* image, int32_t x, int32_t y, const Rect& srcRect,
                          const Color& color) {
    BlitAdditive(image, x, y, srcRect, color, false);
}

void DDImage::AdditiveBltMirror(Image* image, int32_t x, int32_t y, const Rect& srcRect,
                                const Color& color) {
    BlitAdditive(image, x, y, srcRect, color, true);
}

void DDImage::BlitAdditive(Image* image, int32_t x, int32_t y, const Rect& srcRect,
                           const Color& color, bool mirror) {
    if (image == nullptr) {
        return;
    }
    image->mUsedAsSource = true;
    auto* source = image->AsMemoryImage();
    // A video-only target or a source that is not a memory image draws nothing.
    if (mVideoOnly || source == nullptr) {
        return;
    }
    SurfacePixels pixels;
    if (!LockForDrawing(pixels)) {
        return;
    }
    BlitArea area{x, y, srcRect.mX, srcRect.mY, srcRect.mWidth, srcRect.mHeight, mirror};
    NativeBlitSource native;
    if (ClipBlitArea(area, source->mWidth, source->mHeight, pixels.mWidth, pixels.mHeight) &&
        AdditiveSource(*source, pixels, native)) {
        // The additive blitter receives the native data, runs and indices that AdditiveSource
        // gathered.
        BlitNativeAdditive(pixels, area, native, color);
    }
    UnlockSurface();
}

bool DDImage::AdditiveSource(MemoryImage& source, const SurfacePixels& pixels,
                             NativeBlitSource& native) {
    if (!SourceHasPixels(source)) {
        return false;
    }
    const NativeDisplay* layout = NativeLayout(pixels);
    native.mNative = source.GetNativeAlphaData(layout);
    // The bits are committed between fetching the native alpha data and fetching the run-length
    // additive data.
    source.CommitBits();
    native.mRuns = source.GetRLAdditiveData(layout);
    native.mIndices = source.mPalette ? source.mPaletteIndices.get() : nullptr;
    native.mStride = source.mWidth;
    // For a colour-table source, unpacked native pixels are preferred when available. The indices
    // are then dropped, so blitters and BltMany's row trimming read direct pixels.
    if (native.mIndices != nullptr) {
        if (const uint32_t* unpacked = source.GetUnpackedNativeData(layout)) {
            native.mNative = unpacked;
            native.mIndices = nullptr;
        }
    }
    // True whenever the source has pixels, even if some of the native fields came back null.
    return true;
}

}  // namespace Vesk
