/*
 * Turns a caller's drawing calls, given in coordinates relative to a translation, into calls on
 * the destination Image in its own pixel coordinates. Each call places its position with
 * PlaceX/PlaceY, meets it with DestClip (the clip narrowed to the image bounds), drops empty
 * results and checks source rectangles with SourceInside before the Image sees them. Translation,
 * clip, colour, draw mode and scale live in GraphicsState: copies of a Graphics and
 * PushState/PopState carry them, and ClipRect only ever narrows the clip. Stamp batches take one
 * of three paths: a DrawRecorder batch that can be recalled, BltMany in chunks, or MemoryImage
 * sprites for additive drawing.
 */
#include "graphics/Graphics.h"

#include "graphics/DDImage.h"
#include "graphics/DrawRecorder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <typeinfo>
#include <utility>

#include "graphics/Image.h"
#include "graphics/MemoryImage.h"
#include "util/Matrix3x3.h"
#include "util/Transform2D.h"

namespace Vesk {

// Destination used when a Graphics is built with no image; its zero clip makes every call draw
// nothing.
Image gEmptyImage;

namespace {

// Truncates toward zero; values beyond the int range (and NaN) are pinned so
// a wild translation can't make the conversion undefined.
int32_t Whole(double value) {
    // NaN fails this comparison too, so both NaN and values at or below the int minimum land here;
    // NaN is the only value unequal to itself and becomes 0. For example, -3e9 becomes INT_MIN.
    if (!(value > -2147483648.0)) {
        return value != value ? 0 : std::numeric_limits<int32_t>::min();
    }
    // Values strictly between the bounds truncate toward zero: 2.7 gives 2 and -2.7 gives -2.
    if (value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

// Source rectangles are trusted by the blitters, which sample inside them
// without looking at the image.
bool SourceInside(const Image* image, const Rect& src) {
    // The sums are taken in 64 bits so that a huge mX plus mWidth cannot wrap. For example, on a
    // 64-wide image a source at x 60 with width 8 reaches 68 and is rejected; a zero or negative
    // size is rejected too.
    return src.mX >= 0 && src.mY >= 0 && src.mWidth > 0 && src.mHeight > 0 &&
           static_cast<int64_t>(src.mX) + src.mWidth <= image->mWidth &&
           static_cast<int64_t>(src.mY) + src.mHeight <= image->mHeight;
}

Rect WholeImage(const Image* image) {
    return Rect(0, 0, image->mWidth, image->mHeight);
}

// The composed matrix without touching the caller's transform: a complex
// transform keeps its matrix current, a parameter one is composed afresh.
Matrix3x3 ComposedMatrix(const Transform2D& transform) {
    // A transform that does not need recalculation already holds its composed matrix.
    if (!transform.mNeedCalc) {
        return transform.mMatrix;
    }
    // Only the rotation, scale and two translation parameters are copied, so the composing runs on
    // this local copy and the caller's const transform is never changed.
    Transform2D fresh;
    fresh.mHaveRot = transform.mHaveRot;
    fresh.mHaveScale = transform.mHaveScale;
    fresh.mTransX1 = transform.mTransX1;
    fresh.mTransY1 = transform.mTransY1;
    fresh.mTransX2 = transform.mTransX2;
    fresh.mTransY2 = transform.mTransY2;
    fresh.mScaleX = transform.mScaleX;
    fresh.mScaleY = transform.mScaleY;
    fresh.mRot = transform.mRot;
    return fresh.GetMatrix();
}

// A cel count below 1 (bad data) counts as 1.
int32_t CelCount(int32_t count) {
    // Keeps the cel arithmetic below from dividing by zero: 0 columns counts as 1.
    return count < 1 ? 1 : count;
}

}  // namespace

// With no image, mDestImage still points at a real Image, so no draw call needs a null check on
// it.
Graphics::Graphics(Image* destImage) {
    if (destImage == nullptr) {
        mDestImage = &gEmptyImage;
        mClipRect = Rect(0, 0, 0, 0);
    } else {
        mDestImage = destImage;
        mClipRect = Rect(0, 0, destImage->mWidth, destImage->mHeight);
    }
    // Only the display's Direct3D draw surface is a 3-D destination.
    mIs3D = DDImage::Check3DImage(mDestImage);
}

// Copies only the GraphicsState part; DrawImageBoxPart relies on such copies to narrow the clip
// for a while without touching this object.
Graphics::Graphics(const Graphics& other) : GraphicsState(other) {}

Graphics::~Graphics() = default;

std::unique_ptr<Graphics> Graphics::Create() const {
    return std::make_unique<Graphics>(*this);
}

// Pairs with PopState in last-in, first-out order.
void Graphics::PushState() {
    mStateStack.push_back(*this);
}

void Graphics::PopState() {
    // An unbalanced PopState does nothing, so the current state stays as it is.
    if (mStateStack.empty()) {
        return;
    }
    CopyStateFrom(mStateStack.back());
    mStateStack.pop_back();
}

void Graphics::Translate(int32_t dx, int32_t dy) {
    // Integer steps add up in float; they stay exact while the total is below 2^24 in size.
    mTransX += static_cast<float>(dx);
    mTransY += static_cast<float>(dy);
}

int32_t Graphics::PlaceX(int32_t x) const {
    // The sum is truncated toward zero, not floored: a translation of -0.5 with x 0 places at 0,
    // and 10.5 with x 3 places at 13.
    return Whole(mTransX + static_cast<float>(x));
}

int32_t Graphics::PlaceY(int32_t y) const {
    return Whole(mTransY + static_cast<float>(y));
}

void Graphics::ClipRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The clip can only shrink here; widening it again takes PopState or dropping a copy.
    mClipRect = mClipRect.Intersection(Rect(PlaceX(x), PlaceY(y), width, height));
}

Rect Graphics::DestClip() const {
    // Every draw call below is limited to this rectangle, so nothing is handed to the image
    // outside its bounds.
    return mClipRect.Intersection(WholeImage(mDestImage));
}

void Graphics::FillRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    // A fully transparent colour skips the fill in every draw mode.
    if (mColor.mAlpha == 0) {
        return;
    }
    // Width and height are not translated, only the corner; a rectangle that misses the clip is
    // dropped here.
    const Rect rect = Rect(PlaceX(x), PlaceY(y), width, height).Intersection(DestClip());
    if (rect.mWidth <= 0 || rect.mHeight <= 0) {
        return;
    }
    mDestImage->FillRect(rect, mColor, mDrawMode);
}

void Graphics::DrawRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (mColor.mAlpha == 0) {
        return;
    }
    const int32_t placedX = PlaceX(x);
    const int32_t placedY = PlaceY(y);
    // A negative size would make the image's outline reach outside the
    // rectangle it was checked against, so it takes the clipped road.
    if (width >= 0 && height >= 0 && width < std::numeric_limits<int32_t>::max() &&
        height < std::numeric_limits<int32_t>::max()) {
        const Rect outer(placedX, placedY, width + 1, height + 1);
        if (outer.Intersection(DestClip()) == outer) {
            mDestImage->DrawRect(Rect(placedX, placedY, width, height), mColor, mDrawMode);
            return;
        }
    }
    // The edges in 64 bits: a side past the int range lies outside every image anyway.
    auto edge = [this](int64_t ex, int64_t ey, int64_t ew, int64_t eh) {
        constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        if (ex < kMin || ex > kMax || ey < kMin || ey > kMax || ew <= 0 || eh <= 0) {
            return;
        }
        FillRect(static_cast<int32_t>(ex), static_cast<int32_t>(ey),
                 static_cast<int32_t>(std::min(ew, kMax)),
                 static_cast<int32_t>(std::min(eh, kMax)));
    };
    const int64_t w = width;
    const int64_t h = height;
    // For x 0, y 0, width 3, height 2: top (0,0,4,1), bottom (0,2,4,1), left (0,1,1,1), right
    // (3,1,1,1), a 4 by 3 outline. With height 0 the sides get height -1 and are skipped, and top
    // and bottom fall on the same row.
    edge(x, y, w + 1, 1);
    edge(x, int64_t{y} + h, w + 1, 1);
    edge(x, int64_t{y} + 1, 1, h - 1);
    edge(int64_t{x} + w, int64_t{y} + 1, 1, h - 1);
}

void Graphics::DrawLine(int32_t startX, int32_t startY, int32_t endX, int32_t endY) {
    // The translation keeps its fractions here, unlike PlaceX, because the image line takes double
    // endpoints.
    double x1 = static_cast<double>(startX) + mTransX;
    double y1 = static_cast<double>(startY) + mTransY;
    double x2 = static_cast<double>(endX) + mTransX;
    double y2 = static_cast<double>(endY) + mTransY;
    // ClipLine may swap the endpoints; the line drawn is the same segment either way.
    if (!ClipLine(x1, y1, x2, y2)) {
        return;
    }
    mDestImage->DrawLine(x1, y1, x2, y2, mColor, mDrawMode);
}

// Clips against the half-open clip rectangle, pinning endpoints on its last column or row (right -
// 1, bottom - 1) when they pass it. On success the start point is the one with the smaller y,
// which need not be the caller's start.
bool Graphics::ClipLine(double& startX, double& startY, double& endX, double& endY) const {
    const Rect clip = DestClip();
    if (clip.mWidth <= 0 || clip.mHeight <= 0) {
        return false;
    }
    const double left = clip.mX;
    const double right = static_cast<double>(clip.mX) + clip.mWidth;
    const double top = clip.mY;
    const double bottom = static_cast<double>(clip.mY) + clip.mHeight;

    // a has the smaller x.
    double xa = startX, ya = startY, xb = endX, yb = endY;
    if (xb < xa) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    // The divisor is positive whenever this runs, since xb is not below left while xa is. For a
    // clip from x 0 and a line from (-10,0) to (10,20), ya becomes 0 + 10 * 20 / 20 = 10 and xa
    // becomes 0.
    if (xa < left) {
        if (xb < left) {
            return false;
        }
        ya += (left - xa) * (yb - ya) / (xb - xa);
        xa = left;
    }
    // A vertical line has xa equal to xb, so it is either rejected by one of these tests or never
    // enters the interpolation.
    if (xb >= right) {
        if (xa >= right) {
            return false;
        }
        yb += (right - 1 - xb) * (yb - ya) / (xb - xa);
        xb = right - 1;
    }

    // p has the smaller y.
    double xp = xa, yp = ya, xq = xb, yq = yb;
    // The y pass works on the x-clipped points, so a line is rejected if either pass finds it
    // entirely outside.
    if (yq < yp) {
        std::swap(xp, xq);
        std::swap(yp, yq);
    }
    if (yp < top) {
        if (yq < top) {
            return false;
        }
        xp += (top - yp) * (xq - xp) / (yq - yp);
        yp = top;
    }
    if (yq >= bottom) {
        if (yp >= bottom) {
            return false;
        }
        xq += (bottom - 1 - yq) * (xq - xp) / (yq - yp);
        yq = bottom - 1;
    }

    // The y pass can push x a rounding step outside the clip again; the
    // image trusts the clipped points, so pin them.
    for (double* x : {&xp, &xq}) {
        if (*x < left) {
            *x = left;
        } else if (*x >= right) {
            *x = right - 1;
        }
    }
    startX = xp;
    startY = yp;
    endX = xq;
    endY = yq;
    return true;
}

void Graphics::DrawImage(Image* image, int32_t x, int32_t y) {
    if (image == nullptr) {
        return;
    }
    // Any scale is drawn through DrawImagePart's stretching path.
    if (mScaleX != 1.0f || mScaleY != 1.0f) {
        DrawImagePart(image, x, y, WholeImage(image));
        return;
    }
    const int32_t placedX = PlaceX(x);
    const int32_t placedY = PlaceY(y);
    const Rect dest =
        Rect(placedX, placedY, image->mWidth, image->mHeight).Intersection(DestClip());
    if (dest.mWidth <= 0 || dest.mHeight <= 0) {
        return;
    }
    // The source is shifted by what the clip cut off. For an image 20 by 10 placed at (-5,3) with
    // the clip starting at x 0, dest is (0,3,15,10) and src is (5,0,15,10).
    const Rect src(dest.mX - placedX, dest.mY - placedY, dest.mWidth, dest.mHeight);
    mDestImage->Blt(image, dest.mX, dest.mY, src, Tint(), mDrawMode);
}

void Graphics::StillPartEnds() {
    // Forwarded to the destination, which a DrawRecorder uses to count the steps before it.
    mDestImage->StillPartEnds();
}

uint64_t Graphics::NewStampsGeneration() {
    // Shared by all Graphics; relaxed order suffices because only distinct values matter. The
    // values start at 1, so 0 stays free to mean no generation below.
    static std::atomic<uint64_t> sLast{0};
    return sLast.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Graphics::DrawImageStamps(std::span<const ImageStamp> stamps, uint64_t generation,
                               std::span<Image* const> pictures) {
    auto* recorder = dynamic_cast<DrawRecorder*>(mDestImage);
    // Recalling needs a recorder, a generation and no scale; anything else draws the stamps
    // directly.
    if (recorder == nullptr || generation == 0 || mScaleX != 1.0f || mScaleY != 1.0f) {
        DrawImageStamps(stamps);
        return;
    }
    // All that places and tints the blits besides the stamps and their pictures.
    const Rect clip = DestClip();
    // Negative ints are taken as their 32-bit pattern, zero-extended, so each word is the same for
    // equal values.
    const auto word = [](int32_t value) { return uint64_t{static_cast<uint32_t>(value)}; };
    // The translation is taken by its float bits, so any change to it, even a fraction, names
    // another batch.
    const std::array<uint64_t, 9> words{generation,
                                        uint64_t{std::bit_cast<uint32_t>(mTransX)},
                                        uint64_t{std::bit_cast<uint32_t>(mTransY)},
                                        word(clip.mX),
                                        word(clip.mY),
                                        word(clip.mWidth),
                                        word(clip.mHeight),
                                        uint64_t{mColorizeImages},
                                        static_cast<uint64_t>(mDrawMode)};
    // A recalled batch has had its kept steps added again and needs no drawing; otherwise the
    // stamps are drawn and EndBatch must follow, so the steps added between the two are kept as
    // this batch.
    if (recorder->RecallBatch(words, pictures)) {
        return;
    }
    DrawImageStamps(stamps);
    recorder->EndBatch();
}

void Graphics::DrawImageStamps(std::span<const ImageStamp> stamps) {
    // Scaled stamps go one by one through DrawImage, with the stamp's colour set for each and the
    // caller's colour put back afterwards.
    if (mScaleX != 1.0f || mScaleY != 1.0f) {
        const Color saved = mColor;
        for (const ImageStamp& stamp : stamps) {
            mColor = stamp.mColor;
            DrawImage(stamp.mImage, stamp.mX, stamp.mY);
        }
        mColor = saved;
        return;
    }
    // Other images take their own blits, handed over as DrawImage would hand them one by one.
    if (mDrawMode != kDrawModeAdditive || typeid(*mDestImage) != typeid(MemoryImage)) {
        // Blits gather in a fixed array on the stack and are handed over 256 at a time, with one
        // final partial batch.
        constexpr size_t kBatch = 256;
        std::array<Image::PlacedBlit, kBatch> blits;
        size_t count = 0;
        const Rect clip = DestClip();
        for (const ImageStamp& stamp : stamps) {
            Image* image = stamp.mImage;
            if (image == nullptr) {
                continue;
            }
            const int32_t placedX = PlaceX(stamp.mX);
            const int32_t placedY = PlaceY(stamp.mY);
            const Rect dest =
                Rect(placedX, placedY, image->mWidth, image->mHeight).Intersection(clip);
            if (dest.mWidth <= 0 || dest.mHeight <= 0) {
                continue;
            }
            // Placed and clipped as DrawImage does; the stamp's own colour is used only when
            // images are colourized, white otherwise.
            blits[count++] = {image, dest.mX, dest.mY,
                              Rect(dest.mX - placedX, dest.mY - placedY, dest.mWidth, dest.mHeight),
                              mColorizeImages ? stamp.mColor : Color::White};
            if (count == kBatch) {
                mDestImage->BltMany(std::span(blits.data(), count), mDrawMode);
                count = 0;
            }
        }
        if (count != 0) {
            mDestImage->BltMany(std::span(blits.data(), count), mDrawMode);
        }
        return;
    }
    // Additive drawing onto a MemoryImage hands sprites to it directly, 64 at a time.
    constexpr size_t kBatch = 64;
    std::array<MemoryImage::SpriteBlit, kBatch> blits;
    size_t count = 0;
    auto* dest = static_cast<MemoryImage*>(mDestImage);
    const Rect clip = DestClip();
    Image* lastImage = nullptr;
    MemoryImage* sprite = nullptr;
    for (const ImageStamp& stamp : stamps) {
        Image* image = stamp.mImage;
        if (image == nullptr) {
            continue;
        }
        // Consecutive stamps of the same image reuse one AsMemoryImage result.
        if (image != lastImage) {
            lastImage = image;
            sprite = image->AsMemoryImage();
        }
        if (sprite == nullptr) {
            // Drawn as Blt would: not at all, after marking it used.
            image->mUsedAsSource = true;
            continue;
        }
        const int32_t placedX = PlaceX(stamp.mX);
        const int32_t placedY = PlaceY(stamp.mY);
        const Rect area = Rect(placedX, placedY, image->mWidth, image->mHeight).Intersection(clip);
        if (area.mWidth <= 0 || area.mHeight <= 0) {
            continue;
        }
        // Holds a pointer to the stamp's colour; the stamps outlive every AddSprites call made
        // here.
        blits[count++] = {sprite,
                          mColorizeImages ? &stamp.mColor : &Color::White,
                          area.mX,
                          area.mY,
                          area.mX - placedX,
                          area.mY - placedY,
                          area.mWidth,
                          area.mHeight};
        if (count == kBatch) {
            dest->AddSprites(std::span(blits.data(), count));
            count = 0;
        }
    }
    dest->AddSprites(std::span(blits.data(), count));
}

MemoryImage* Graphics::SpriteTarget(int32_t& shiftX, int32_t& shiftY, Rect& clip) const {
    // A whole translation places a stamp inside the clip by integer addition, as PlaceX does:
    // such a stamp's coordinates are small enough for floats to hold exactly.
    constexpr float kWholeShift = 1 << 22;
    // Any of these conditions fails and the caller gets null with shiftX, shiftY and clip left
    // unchanged. A NaN translation fails the whole-number test, and a translation of 2^22 or more
    // fails the size tests.
    if (mDrawMode != kDrawModeAdditive || mScaleX != 1.0f || mScaleY != 1.0f ||
        typeid(*mDestImage) != typeid(MemoryImage) || mTransX != std::trunc(mTransX) ||
        mTransY != std::trunc(mTransY) || !(std::abs(mTransX) < kWholeShift) ||
        !(std::abs(mTransY) < kWholeShift) || !mColorizeImages) {
        return nullptr;
    }
    // Exact, since the translation was just checked to be a whole number within range.
    shiftX = static_cast<int32_t>(mTransX);
    shiftY = static_cast<int32_t>(mTransY);
    clip = DestClip();
    return static_cast<MemoryImage*>(mDestImage);
}

void Graphics::DrawImagePart(Image* image, int32_t x, int32_t y, const Rect& srcRect) {
    // Returns with nothing drawn when no image is given or srcRect is not wholly inside it.
    if (image == nullptr || !SourceInside(image, srcRect)) {
        return;
    }
    const int32_t placedX = PlaceX(x);
    const int32_t placedY = PlaceY(y);
    if (mScaleX == 1.0f && mScaleY == 1.0f) {
        const Rect dest =
            Rect(placedX, placedY, srcRect.mWidth, srcRect.mHeight).Intersection(DestClip());
        if (dest.mWidth <= 0 || dest.mHeight <= 0) {
            return;
        }
        // The source is offset by what the clip cut from the placed rectangle, as in DrawImage.
        const Rect src(srcRect.mX + dest.mX - placedX, srcRect.mY + dest.mY - placedY, dest.mWidth,
                       dest.mHeight);
        mDestImage->Blt(image, dest.mX, dest.mY, src, Tint(), mDrawMode);
        return;
    }
    // The position scales about mScaleOrig and is floored; the size is rounded up. With scale 1.5
    // and origin 0, a source 5 wide placed at x 3 gives left floor(4.5) = 4 and width ceil(7.5) =
    // 8.
    const float scaledWidth = static_cast<float>(srcRect.mWidth) * mScaleX;
    const float scaledHeight = static_cast<float>(srcRect.mHeight) * mScaleY;
    const float left =
        std::floor((static_cast<float>(placedX) - mScaleOrigX) * mScaleX) + mScaleOrigX;
    const float top =
        std::floor((static_cast<float>(placedY) - mScaleOrigY) * mScaleY) + mScaleOrigY;
    const Rect dest(Whole(left), Whole(top), Whole(std::ceil(scaledWidth)),
                    Whole(std::ceil(scaledHeight)));
    // A negative scale gives a size of zero or less, so nothing is drawn.
    if (dest.mWidth <= 0 || dest.mHeight <= 0) {
        return;
    }
    // The stretched blit is handed the whole clip rather than clipped here, since cutting a
    // stretched rectangle would change its source sampling.
    mDestImage->StretchBlt(image, dest, srcRect, DestClip(), Tint(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageMirror(Image* image, int32_t x, int32_t y, const Rect& srcRect) {
    if (image == nullptr || !SourceInside(image, srcRect)) {
        return;
    }
    const int32_t placedX = PlaceX(x);
    const int32_t placedY = PlaceY(y);
    const Rect dest =
        Rect(placedX, placedY, srcRect.mWidth, srcRect.mHeight).Intersection(DestClip());
    if (dest.mWidth <= 0 || dest.mHeight <= 0) {
        return;
    }
    // Mirrored, the columns lost on the left come off the source's right side.
    const Rect src(srcRect.mX + srcRect.mWidth - (dest.mX - placedX) - dest.mWidth,
                   srcRect.mY + dest.mY - placedY, dest.mWidth, dest.mHeight);
    mDestImage->BltMirror(image, dest.mX, dest.mY, src, Tint(), mDrawMode);
}

// Only the destination's position is translated; its size is kept as given, the scale state is not
// applied, and the clip is left to the stretched blit.
void Graphics::StretchPart(Image* image, const Rect& destRect, const Rect& srcRect, bool mirror) {
    if (image == nullptr || !SourceInside(image, srcRect) || destRect.mWidth <= 0 ||
        destRect.mHeight <= 0) {
        return;
    }
    const Rect dest(PlaceX(destRect.mX), PlaceY(destRect.mY), destRect.mWidth, destRect.mHeight);
    if (mirror) {
        mDestImage->StretchBltMirror(image, dest, srcRect, DestClip(), Tint(), mDrawMode,
                                     mFastStretch);
    } else {
        mDestImage->StretchBlt(image, dest, srcRect, DestClip(), Tint(), mDrawMode, mFastStretch);
    }
}

void Graphics::DrawImageStretched(Image* image, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
    if (image == nullptr) {
        return;
    }
    StretchPart(image, Rect(x, y, width, height), WholeImage(image), false);
}

void Graphics::DrawImageStretchedPart(Image* image, const Rect& destRect, const Rect& srcRect) {
    StretchPart(image, destRect, srcRect, false);
}

void Graphics::DrawImageMirrorStretched(Image* image, const Rect& destRect, const Rect& srcRect,
                                        bool mirror) {
    StretchPart(image, destRect, srcRect, mirror);
}

void Graphics::DrawImageF(Image* image, float x, float y) {
    if (image == nullptr) {
        return;
    }
    DrawImagePartF(image, x, y, WholeImage(image));
}

void Graphics::DrawImagePartF(Image* image, float x, float y, const Rect& srcRect) {
    if (image == nullptr || !SourceInside(image, srcRect)) {
        return;
    }
    mDestImage->BltF(image, mTransX + x, mTransY + y, srcRect, DestClip(), Tint(), mDrawMode);
}

void Graphics::DrawImageRotated(Image* image, int32_t x, int32_t y, double angle,
                                const Rect* srcRect) {
    if (image == nullptr) {
        return;
    }
    const Rect src = srcRect != nullptr ? *srcRect : WholeImage(image);
    // Rotates about the source's middle, found by integer halving: a source 5 wide turns about x
    // 2.
    DrawImageRotatedF(image, static_cast<float>(x), static_cast<float>(y), angle,
                      static_cast<float>(src.mWidth / 2), static_cast<float>(src.mHeight / 2),
                      &src);
}

void Graphics::DrawImageRotatedAbout(Image* image, int32_t x, int32_t y, double angle,
                                     int32_t centerX, int32_t centerY, const Rect* srcRect) {
    DrawImageRotatedF(image, static_cast<float>(x), static_cast<float>(y), angle,
                      static_cast<float>(centerX), static_cast<float>(centerY), srcRect);
}

void Graphics::DrawImageRotatedF(Image* image, float x, float y, double angle, float centerX,
                                 float centerY, const Rect* srcRect) {
    if (image == nullptr) {
        return;
    }
    const Rect src = srcRect != nullptr ? *srcRect : WholeImage(image);
    if (!SourceInside(image, src)) {
        return;
    }
    mDestImage->BltRotated(image, mTransX + x, mTransY + y, src, DestClip(), Tint(), mDrawMode,
                           angle, centerX, centerY);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3x3& matrix, const Rect& srcRect, float x,
                               float y) {
    if (image == nullptr || !SourceInside(image, srcRect)) {
        return;
    }
    mDestImage->BltMatrix(image, mTransX + x, mTransY + y, matrix, DestClip(), Tint(), mDrawMode,
                          srcRect, mLinearBlend);
}

void Graphics::DrawImageTransform(Image* image, const Transform2D& transform, float x, float y) {
    if (image == nullptr) {
        return;
    }
    DrawImageTransformHelper(image, transform, WholeImage(image), x, y, false);
}

void Graphics::DrawImageTransformF(Image* image, const Transform2D& transform, float x, float y) {
    if (image == nullptr) {
        return;
    }
    DrawImageTransformHelper(image, transform, WholeImage(image), x, y, true);
}

void Graphics::DrawImageTransformHelper(Image* image, const Transform2D& transform,
                                        const Rect& srcRect, float x, float y,
                                        bool floatPlacement) {
    if (image == nullptr) {
        return;
    }
    // Complex transforms, and float placement on a 3-D destination, go through the composed
    // matrix; every other case is split into rotation, scale or plain placement.
    if (transform.mComplex || (floatPlacement && mIs3D)) {
        DrawImageMatrix(image, ComposedMatrix(transform), srcRect, x, y);
        return;
    }
    const float halfWidth = static_cast<float>(srcRect.mWidth) * 0.5f;
    const float halfHeight = static_cast<float>(srcRect.mHeight) * 0.5f;
    if (transform.mHaveRot) {
        // The centre of rotation is the source's middle moved by the first translation; the +0.5
        // makes Whole round positive positions to the nearest pixel instead of truncating them.
        const float centerX = halfWidth - transform.mTransX1;
        const float centerY = halfHeight - transform.mTransY1;
        const float drawX = x + transform.mTransX2 - centerX + 0.5f;
        const float drawY = y + transform.mTransY2 - centerY + 0.5f;
        if (floatPlacement) {
            DrawImageRotatedF(image, drawX, drawY, transform.mRot, centerX, centerY, &srcRect);
        } else {
            DrawImageRotatedAbout(image, Whole(drawX), Whole(drawY), transform.mRot, Whole(centerX),
                                  Whole(centerY), &srcRect);
        }
        return;
    }
    if (transform.mHaveScale) {
        const float scaleX = transform.mScaleX;
        const float scaleY = transform.mScaleY;
        // A plain horizontal flip is an unstretched mirrored blit, placed with both translations
        // like the untransformed case.
        if (scaleX == -1.0f && scaleY == 1.0f) {
            DrawImageMirror(
                image, Whole(x + transform.mTransX1 + transform.mTransX2 - halfWidth + 0.5f),
                Whole(y + transform.mTransY1 + transform.mTransY2 - halfHeight + 0.5f), srcRect);
            return;
        }
        // Scale 2 with a 10 by 6 source at x 100 gives dest x 90 and width 20. Scale -2 gives x
        // 110 and width -20, which the flip below turns into x 90, width 20, mirrored.
        Rect dest(Whole(x + transform.mTransX2 - scaleX * halfWidth),
                  Whole(y + transform.mTransY2 - scaleY * halfHeight),
                  Whole(2.0f * scaleX * halfWidth), Whole(2.0f * scaleY * halfHeight));
        bool mirror = scaleX == -1.0f;
        // A negative x scale mirrors: keep the rectangle the right way round
        // and let the blit flip it.
        if (dest.mWidth < 0) {
            dest.mX += dest.mWidth;
            dest.mWidth = -dest.mWidth;
            mirror = true;
        }
        DrawImageMirrorStretched(image, dest, srcRect, mirror);
        return;
    }
    // Without rotation or scale the source is centred on the point given by both translations.
    const float drawX = x + transform.mTransX1 + transform.mTransX2 - halfWidth + 0.5f;
    const float drawY = y + transform.mTransY1 + transform.mTransY2 - halfHeight + 0.5f;
    if (floatPlacement) {
        DrawImagePartF(image, drawX, drawY, srcRect);
    } else {
        DrawImagePart(image, Whole(drawX), Whole(drawY), srcRect);
    }
}

void Graphics::DrawImageBox(const Rect& destRect, Image* image) {
    if (image == nullptr) {
        return;
    }
    DrawImageBoxPart(destRect, WholeImage(image), image);
}

// Draws a box from a source cut into a 3 by 3 grid: the corners are drawn once, the edges and
// centre are tiled. Corners take a third of the source each way and the middle takes the rest, so
// a 10-wide source gives corners 3 wide and a middle 4 wide. The middle is never narrower than 1,
// so the tile counts below never divide by zero; a source under 3 wide has empty corners, which
// DrawImagePart rejects.
void Graphics::DrawImageBoxPart(const Rect& destRect, const Rect& srcRect, Image* image) {
    if (image == nullptr || srcRect.mWidth <= 0 || srcRect.mHeight <= 0) {
        return;
    }
    const Rect& d = destRect;
    const Rect& s = srcRect;
    const int32_t cw = s.mWidth / 3;
    const int32_t ch = s.mHeight / 3;
    const int32_t mw = s.mWidth - 2 * cw;
    const int32_t mh = s.mHeight - 2 * ch;

    auto fits = [](int64_t v) {
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    };
    // Positions past the int range are skipped, since such a tile lies outside every image.
    auto part = [image, &fits](Graphics& g, int64_t x, int64_t y, const Rect& src) {
        if (fits(x) && fits(y)) {
            g.DrawImagePart(image, static_cast<int32_t>(x), static_cast<int32_t>(y), src);
        }
    };
    const int64_t right = int64_t{d.mX} + d.mWidth - cw;
    const int64_t bottom = int64_t{d.mY} + d.mHeight - ch;
    part(*this, d.mX, d.mY, Rect(s.mX, s.mY, cw, ch));
    part(*this, right, d.mY, Rect(s.mX + cw + mw, s.mY, cw, ch));
    part(*this, d.mX, bottom, Rect(s.mX, s.mY + ch + mh, cw, ch));
    part(*this, right, bottom, Rect(s.mX + cw + mw, s.mY + ch + mh, cw, ch));

    // Tiles are whole; the clipped copies cut the last one of each row. Only the tiles that
    // meet the clip are drawn, so a huge box costs what shows of it.
    const int64_t innerWidth = int64_t{d.mWidth} - 2 * cw;
    const int64_t innerHeight = int64_t{d.mHeight} - 2 * ch;
    // Rounded up, so a tile can run past the inner area: an inner width of 10 with 4-wide tiles
    // gives 3 columns, the last cut by the clip.
    const int64_t columns = innerWidth > 0 ? (innerWidth + mw - 1) / mw : 0;
    const int64_t rows = innerHeight > 0 ? (innerHeight + mh - 1) / mh : 0;
    const int64_t left = int64_t{d.mX} + cw;
    const int64_t top = int64_t{d.mY} + ch;
    auto clampSize = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
    };
    // Tiles [first, last) of a run from `origin` in steps of `step` that meet the clip span
    // [lo, hi) of untranslated coordinates; one tile of margin on each side for rounding.
    auto visible = [](int64_t origin, int64_t count, int64_t step, int64_t lo, int64_t hi) {
        const int64_t first = std::max<int64_t>(0, (lo - origin) / step - 1);
        const int64_t last = std::min<int64_t>(count, (hi - origin) / step + 2);
        return std::pair<int64_t, int64_t>(first, std::max(first, last));
    };
    // The clip in the box's own coordinates.
    const Rect clip = DestClip();
    // Floor here, while PlaceX truncates toward zero; the margin tile in visible absorbs the
    // difference for negative translations.
    const int64_t clipLeft = int64_t{clip.mX} - Whole(std::floor(mTransX));
    const int64_t clipTop = int64_t{clip.mY} - Whole(std::floor(mTransY));
    const int64_t clipRight = clipLeft + clip.mWidth;
    const int64_t clipBottom = clipTop + clip.mHeight;
    if (clip.mWidth <= 0 || clip.mHeight <= 0) {
        return;
    }
    const auto [firstColumn, endColumn] = visible(left, columns, mw, clipLeft, clipRight);
    const auto [firstRow, endRow] = visible(top, rows, mh, clipTop, clipBottom);
    // ClipRect below takes left and top as 32-bit values.
    if (!fits(left) || !fits(top)) {
        return;
    }

    {
        // Each pass draws on a copy whose clip is narrowed to that strip; the copy draws to the
        // same image, and its narrower clip is dropped when the scope ends.
        Graphics edges(*this);
        // Top and bottom edge tiles are cut at the inner width, so the last one stops short of the
        // right corners.
        edges.ClipRect(static_cast<int32_t>(left), d.mY, clampSize(innerWidth), d.mHeight);
        for (int64_t i = firstColumn; i < endColumn; ++i) {
            part(edges, left + i * mw, d.mY, Rect(s.mX + cw, s.mY, mw, ch));
            part(edges, left + i * mw, bottom, Rect(s.mX + cw, s.mY + ch + mh, mw, ch));
        }
    }
    {
        Graphics edges(*this);
        // Side tiles are cut at the inner height, so the last one stops short of the bottom
        // corners.
        edges.ClipRect(d.mX, static_cast<int32_t>(top), d.mWidth, clampSize(innerHeight));
        for (int64_t j = firstRow; j < endRow; ++j) {
            part(edges, d.mX, top + j * mh, Rect(s.mX, s.mY + ch, cw, mh));
            part(edges, right, top + j * mh, Rect(s.mX + cw + mw, s.mY + ch, cw, mh));
        }
    }
    {
        Graphics centre(*this);
        // Centre tiles are cut on both axes to the inner area.
        centre.ClipRect(static_cast<int32_t>(left), static_cast<int32_t>(top),
                        clampSize(innerWidth), clampSize(innerHeight));
        for (int64_t i = firstColumn; i < endColumn; ++i) {
            for (int64_t j = firstRow; j < endRow; ++j) {
                part(centre, left + i * mw, top + j * mh, Rect(s.mX + cw, s.mY + ch, mw, mh));
            }
        }
    }
}

void Graphics::DrawImageCel(Image* image, int32_t x, int32_t y, int32_t cel) {
    if (image == nullptr) {
        return;
    }
    const int32_t columns = CelCount(image->mCelColumns);
    // Cels count row by row: with 4 columns, cel 6 is column 2, row 1. A negative cel gives a
    // negative column or row, which DrawImageCelColRow rejects.
    DrawImageCelColRow(image, x, y, cel % columns, cel / columns);
}

void Graphics::DrawImageCelStretched(Image* image, const Rect& destRect, int32_t cel) {
    if (image == nullptr) {
        return;
    }
    const int32_t columns = CelCount(image->mCelColumns);
    DrawImageCelColRowStretched(image, destRect, cel % columns, cel / columns);
}

void Graphics::DrawImageCelColRow(Image* image, int32_t x, int32_t y, int32_t column, int32_t row) {
    // Out-of-range cels draw nothing; bad column or row counts are treated as 1 as above.
    if (image == nullptr || column < 0 || row < 0 || column >= CelCount(image->mCelColumns) ||
        row >= CelCount(image->mCelRows)) {
        return;
    }
    // DrawImagePart checks that the cel's rectangle lies inside the image before drawing it.
    DrawImagePart(image, x, y, image->GetCelRect(column, row));
}

void Graphics::DrawImageCelColRowStretched(Image* image, const Rect& destRect, int32_t column,
                                           int32_t row) {
    if (image == nullptr || column < 0 || row < 0 || column >= CelCount(image->mCelColumns) ||
        row >= CelCount(image->mCelRows)) {
        return;
    }
    DrawImageStretchedPart(image, destRect, image->GetCelRect(column, row));
}

}  // namespace Vesk
