/*
 * Tests a recorder that captures drawing calls as steps, and the comparison that turns two
 * recordings into a few screen rectangles to draw again. Each test draws through a Graphics onto a
 * DrawRecorder, takes its steps, and hands a before and an after recording to ChangedAreas. The
 * checks are that the areas cover every changed rectangle, lie on screen, never overlap and stay
 * under a pixel budget. Further tests check that a picture is recognised by its pixels, that named
 * stamp batches kept between recordings yield the same steps as unnamed ones, and that drawing
 * through an AreasImage matches a full draw inside the areas and leaves everything else.
 */
#include "graphics/DrawRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/AreasImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace Vesk {
namespace {

using Steps = std::vector<DrawRecorder::Step>;
using Drawing = std::function<void(Graphics&)>;

// Every recording is made at this size, and every area that ChangedAreas returns must lie inside
// it.
constexpr Rect kScreen(0, 0, 200, 100);

// Each call gets its own recorder, so two recordings of one drawing start alike and can be
// compared. The Graphics holds the recorder's address, and both locals live until the steps are
// taken.
Steps Record(const Drawing& draw) {
    DrawRecorder recorder(kScreen.mWidth, kScreen.mHeight);
    Graphics g(&recorder);
    draw(g);
    return recorder.TakeSteps();
}

// Checks pixel by pixel that each pixel of rect lies in at least one area, so the cost is rect's
// area times the number of areas. A rect with zero or negative width or height runs no loop and
// counts as covered.
bool Covers(const std::vector<Rect>& areas, const Rect& rect) {
    for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
        for (int32_t x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
            bool inside = false;
            for (const Rect& area : areas) {
                inside = inside || area.Contains(x, y);
            }
            if (!inside) {
                return false;
            }
        }
    }
    return true;
}

// A memory image that copies mirrored blits, which plain memory images leave to the screen.
class MirroringImage : public MemoryImage {
public:
    MirroringImage() : MemoryImage(nullptr) {}
    // Copies srcRect row by row, each row reversed, to (x, y). For an 8-wide srcRect, destination
    // column 0 reads source column srcRect.mX + 7. Colour and mode are ignored and nothing is
    // clipped, so the destination rectangle must lie inside this image.
    void BltMirror(Image* image, int32_t x, int32_t y, const Rect& srcRect, const Color&,
                   DrawMode) override {
        const MemoryImage* from = image->AsMemoryImage();
        for (int32_t row = 0; row < srcRect.mHeight; ++row) {
            for (int32_t column = 0; column < srcRect.mWidth; ++column) {
                mBits[static_cast<size_t>((y + row) * mWidth + x + column)] =
                    from->mBits[static_cast<size_t>((srcRect.mY + row) * from->mWidth + srcRect.mX +
                                                    srcRect.mWidth - 1 - column)];
            }
        }
    }
};

class DrawRecorderTest : public ::testing::Test {
protected:
    // Two separate 10x10 pictures, so putting one in place of the other is a change the recorder
    // must see.
    DrawRecorderTest() : mSprite(nullptr), mOther(nullptr) {
        mSprite.Create(10, 10);
        mOther.Create(10, 10);
    }
    void Background(Graphics& g) {
        g.SetColor(Color(20, 40, 60));
        g.FillRect(0, 0, 200, 100);
    }
    MemoryImage mSprite;
    MemoryImage mOther;
};

TEST_F(DrawRecorderTest, AreasCoverWhatChangedAndNoMore) {
    struct Case {
        const char* name;
        Drawing before;
        Drawing after;
        std::vector<Rect> changed;  // must be covered
        int64_t maxPixels;          // the areas may cover no more than this
    };
    // The unchanging part that the cases share: the background plus eight copies of mOther, 20
    // pixels apart along row 60.
    const Drawing still = [&](Graphics& g) {
        Background(g);
        for (int i = 0; i < 8; ++i) {
            g.DrawImage(&mOther, 20 * i, 60);
        }
    };
    // Hundreds of sprites that all move, as a level's particles do.
    const auto swarm = [&](Graphics& g, int32_t shift) {
        // x runs over 150..154 plus shift and y over 5..43, so with 10x10 sprites the swarm fills
        // Rect(150 + shift, 5, 14, 48), the rectangle the swarm case expects for shift 0 and for
        // shift 20.
        for (int32_t i = 0; i < 400; ++i) {
            g.DrawImage(&mSprite, 150 + i % 5 + shift, 5 + (i * 7) % 39);
        }
    };
    // Stamps of two pictures taking turns, the last one moved by `shift`.
    const auto stamps = [&](Graphics& g, int32_t shift) {
        std::vector<Graphics::ImageStamp> batch;
        for (int32_t i = 0; i < 20; ++i) {
            // The stamps step one pixel right and down, and each alpha is i. Unshifted, they span
            // x 20..48 and y 5..33. Moving the last stamp one pixel widens this to the expected
            // Rect(20, 5, 30, 29).
            batch.push_back({i % 2 == 0 ? &mSprite : &mOther, 20 + i, 5 + i, Color(9, 9, 9, i)});
        }
        batch.back().mX += shift;
        g.SetDrawMode(kDrawModeAdditive);
        g.DrawImageStamps(batch);
        g.SetDrawMode(kDrawModeNormal);
    };
    // A firework's trail: stamps along a diagonal, the last one moved by `shift`.
    const auto trail = [&](Graphics& g, int32_t shift) {
        std::vector<Graphics::ImageStamp> batch;
        for (int32_t i = 0; i < 20; ++i) {
            // Stamps 9 pixels apart across and 4 apart down, so each 10x10 stamp overlaps only its
            // neighbours. The last stamp sits at (176, 78), so shifting it one pixel changes
            // Rect(176, 78, 11, 10).
            batch.push_back({&mSprite, 5 + 9 * i, 2 + 4 * i, Color(9, 9, 9, 99)});
        }
        batch.back().mX += shift;
        g.SetDrawMode(kDrawModeAdditive);
        g.DrawImageStamps(batch);
        g.SetDrawMode(kDrawModeNormal);
    };
    const std::vector<Case> cases = {
        {"the same drawing", still, still, {}, 0},
        {"a sprite moved",
         [&](Graphics& g) {
             still(g);
             g.DrawImage(&mSprite, 10, 10);
         },
         [&](Graphics& g) {
             still(g);
             g.DrawImage(&mSprite, 50, 10);
         },
         {Rect(10, 10, 10, 10), Rect(50, 10, 10, 10)},
         200},
        {"a call added among still ones",
         still,
         [&](Graphics& g) {
             Background(g);
             for (int i = 0; i < 8; ++i) {
                 g.DrawImage(&mOther, 20 * i, 60);
                 if (i == 3) {
                     g.DrawImage(&mSprite, 100, 5);
                 }
             }
         },
         {Rect(100, 5, 10, 10)},
         100},
        {"a call dropped and its colour changed",
         [&](Graphics& g) {
             still(g);
             g.SetColor(Color(255, 0, 0, 128));
             g.FillRect(150, 10, 5, 5);
             g.DrawImage(&mSprite, 30, 30);
         },
         [&](Graphics& g) {
             still(g);
             g.SetColor(Color(255, 0, 0, 129));
             g.FillRect(150, 10, 5, 5);
         },
         {Rect(150, 10, 5, 5), Rect(30, 30, 10, 10)},
         125},
        {"a turned picture reached by a change is taken whole",
         [&](Graphics& g) {
             still(g);
             g.DrawImageRotated(&mOther, 100, 20, 0.5);
             g.DrawImage(&mSprite, 104, 30);
         },
         [&](Graphics& g) {
             still(g);
             g.DrawImageRotated(&mOther, 100, 20, 0.5);
             g.DrawImage(&mSprite, 104, 31);
         },
         {Rect(97, 17, 16, 16), Rect(104, 30, 10, 11)},
         500},
        {"a swarm moved and a call added among still ones",
         [&](Graphics& g) {
             still(g);
             swarm(g, 0);
         },
         [&](Graphics& g) {
             Background(g);
             for (int i = 0; i < 8; ++i) {
                 g.DrawImage(&mOther, 20 * i, 60);
                 if (i == 3) {
                     g.DrawImage(&mSprite, 100, 5);
                 }
             }
             swarm(g, 20);
         },
         {Rect(100, 5, 10, 10), Rect(150, 5, 14, 48), Rect(170, 5, 14, 48)},
         1800},
        {"one stamp of a batch moved: the batch is drawn again",
         [&](Graphics& g) {
             still(g);
             stamps(g, 0);
         },
         [&](Graphics& g) {
             still(g);
             stamps(g, 1);
         },
         {Rect(20, 5, 30, 29)},
         900},
        {"one stamp of a batch spread wide moved: only its neighbours are drawn again",
         [&](Graphics& g) { trail(g, 0); },
         [&](Graphics& g) { trail(g, 1); },
         {Rect(176, 78, 11, 10)},
         2500},
    };
    // At most 6 areas are requested for every case, which is why the swarm case may merge its
    // rectangles into larger ones.
    for (const Case& c : cases) {
        const std::vector<Rect> areas =
            DrawRecorder::ChangedAreas(Record(c.before), Record(c.after), kScreen, 6);
        int64_t pixels = 0;
        for (size_t i = 0; i < areas.size(); ++i) {
            // Each area's pixel count is summed in 64 bits, so a large area cannot overflow the
            // sum.
            pixels += int64_t{areas[i].mWidth} * areas[i].mHeight;
            // An area equal to its own intersection with the screen lies wholly on screen.
            EXPECT_EQ(areas[i].Intersection(kScreen), areas[i]) << c.name;
            for (size_t j = i + 1; j < areas.size(); ++j) {
                const Rect both = areas[i].Intersection(areas[j]);
                // Two areas are disjoint when their intersection has no positive width or no
                // positive height.
                EXPECT_TRUE(both.mWidth <= 0 || both.mHeight <= 0) << c.name << ": areas overlap";
            }
        }
        for (const Rect& rect : c.changed) {
            EXPECT_TRUE(Covers(areas, rect)) << c.name;
        }
        // The budgets leave no slack in the simple cases. A moved sprite allows exactly two 10x10
        // areas (200), and the dropped call plus the recoloured fill allow 100 + 25 = 125.
        EXPECT_LE(pixels, c.maxPixels) << c.name;
    }
}

TEST_F(DrawRecorderTest, APictureIsKnownByItsPixelsNotItsAddress) {
    const Drawing draw = [&](Graphics& g) { g.DrawImage(&mSprite, 40, 40); };
    const Steps before = Record(draw);
    EXPECT_TRUE(DrawRecorder::ChangedAreas(before, Record(draw), kScreen, 6).empty());
    // The sprite keeps its address while its pixels change, so the second comparison must report
    // the sprite's rectangle.
    mSprite.FillRect(Rect(0, 0, 2, 2), Color(255, 255, 255), kDrawModeNormal);
    EXPECT_EQ(DrawRecorder::ChangedAreas(before, Record(draw), kScreen, 6),
              std::vector<Rect>{Rect(40, 40, 10, 10)});
    // A picture made anew where another was, as a font's text is, is another picture.
    auto fresh = std::make_unique<MemoryImage>(nullptr);
    fresh->Create(10, 10);
    const Steps first = Record([&](Graphics& g) { g.DrawImage(fresh.get(), 0, 0); });
    fresh = std::make_unique<MemoryImage>(nullptr);
    fresh->Create(10, 10);
    const Steps second = Record([&](Graphics& g) { g.DrawImage(fresh.get(), 0, 0); });
    EXPECT_EQ(DrawRecorder::ChangedAreas(first, second, kScreen, 6),
              std::vector<Rect>{Rect(0, 0, 10, 10)});
}

TEST_F(DrawRecorderTest, ANamedBatchIsReusedOnlyWhileAllThatPlacesItStays) {
    std::vector<Graphics::ImageStamp> batch;
    // 300 stamps scattered over the screen, taking turns between the two pictures, with alphas
    // that vary.
    for (int32_t i = 0; i < 300; ++i) {
        batch.push_back({i % 2 == 0 ? &mSprite : &mOther, (i * 37) % 190, (i * 23) % 90,
                         Color(9, 9, 9, i % 256)});
    }
    Image* const pictures[] = {&mSprite, &mOther};
    struct Place {
        // Each Place draws a fresh generation when it is constructed, so every case starts from a
        // name that no kept batch carries.
        uint64_t generation = Graphics::NewStampsGeneration();
        float transX = 0.0f;
        Rect clip = kScreen;
        bool colorize = true;
        DrawMode mode = kDrawModeAdditive;
    };
    // Named or not, with the batches kept from the recording before.
    const auto record = [&](const Place& place, bool named,
                            std::vector<DrawRecorder::KeptBatch>& kept) {
        DrawRecorder recorder(kScreen.mWidth, kScreen.mHeight);
        recorder.KeepBatches(std::move(kept));
        Graphics g(&recorder);
        g.mTransX = place.transX;
        g.mClipRect = place.clip;
        g.SetColorizeImages(place.colorize);
        g.SetDrawMode(place.mode);
        if (named) {
            g.DrawImageStamps(batch, place.generation, pictures);
        } else {
            g.DrawImageStamps(batch);
        }
        kept = recorder.TakeBatches();
        return recorder.TakeSteps();
    };
    // Two recordings count as the same when they have equal length and every step matches in key,
    // bounds and whole flag.
    const auto same = [](const Steps& a, const Steps& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.mKey == y.mKey && x.mBounds == y.mBounds && x.mWhole == y.mWhole;
        });
    };
    struct Case {
        const char* name;
        std::function<void(Place&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Place&) {}},
        {"a picture's pixels",
         [&](Place&) { mSprite.FillRect(Rect(0, 0, 2, 2), Color(255, 0, 0), kDrawModeNormal); }},
        {"the translation", [](Place& place) { place.transX = 3.0f; }},
        {"the clip", [](Place& place) { place.clip = Rect(0, 0, 100, 50); }},
        {"the tinting", [](Place& place) { place.colorize = false; }},
        {"the draw mode", [](Place& place) { place.mode = kDrawModeNormal; }},
        {"the list, under a new generation",
         [&](Place& place) {
             batch[7].mX += 5;
             place.generation = Graphics::NewStampsGeneration();
         }},
    };
    for (const Case& c : cases) {
        Place place;
        std::vector<DrawRecorder::KeptBatch> kept;
        // The first named recording fills kept. The case then changes one input, and a named
        // recording reusing kept must equal a fresh unnamed recording that has no kept batches.
        record(place, true, kept);
        c.change(place);
        std::vector<DrawRecorder::KeptBatch> none;
        EXPECT_TRUE(same(record(place, true, kept), record(place, false, none))) << c.name;
    }
    // The name is trusted: a list changed under the same generation is not looked at again.
    Place place;
    std::vector<DrawRecorder::KeptBatch> kept;
    const Steps first = record(place, true, kept);
    // The list is changed while the generation is left alone, so the second recording equals the
    // first instead of following the list.
    batch[7].mX += 5;
    EXPECT_TRUE(same(record(place, true, kept), first));
}

TEST_F(DrawRecorderTest, ManyChangesBecomeAFewDisjointAreas) {
    const auto scattered = [&](int shift) {
        return [&, shift](Graphics& g) {
            for (int i = 0; i < 40; ++i) {
                // Each sprite moves one pixel right, so each change spans an 11x10 rectangle.
                // Forty scattered changes with a limit of four areas force the rectangles to
                // merge.
                g.DrawImage(&mSprite, (i * 37) % 190 + shift, (i * 23) % 90);
            }
        };
    };
    const std::vector<Rect> areas =
        DrawRecorder::ChangedAreas(Record(scattered(0)), Record(scattered(1)), kScreen, 4);
    // This check stops the test before the loops below if more areas come back than the limit
    // allows.
    ASSERT_LE(areas.size(), 4u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(
            Covers(areas, Rect((i * 37) % 190, (i * 23) % 90, 11, 10).Intersection(kScreen)));
    }
    for (size_t i = 0; i < areas.size(); ++i) {
        for (size_t j = i + 1; j < areas.size(); ++j) {
            const Rect both = areas[i].Intersection(areas[j]);
            EXPECT_TRUE(both.mWidth <= 0 || both.mHeight <= 0);
        }
    }
}

// Drawn through an AreasImage, each call leaves inside the areas what the whole call leaves there
// and touches nothing outside; the still part is kept, or shown instead of being drawn.
TEST_F(DrawRecorderTest, DrawingAgainInAreasMatchesTheWholeDrawInsideThemAndNothingElse) {
    // A 60x50 area at the origin and a 110x80 area that reaches the screen's right and bottom
    // edges, so calls can cross their inner edges.
    const std::vector<Rect> areas = {Rect(0, 0, 60, 50), Rect(90, 20, 110, 80)};
    uint32_t* bits = mSprite.GetBits();
    for (uint32_t i = 0; i < 100; ++i) {
        // Every third sprite pixel is opaque and the rest have alpha 0x80, so both the opaque and
        // the blended paths are exercised. The colour bits vary with the index.
        bits[i] = ((i % 3 == 0) ? 0xFF000000u : 0x80000000u) | ((i * 2654435761u) & 0xFFFFFFu);
    }
    mSprite.BitsChanged();
    // Builds a screen-sized, opaque MirroringImage whose pixels depend only on seed, so images
    // made with the same seed start out equal.
    const auto picture = [](uint32_t seed) {
        auto image = std::make_unique<MirroringImage>();
        image->Create(kScreen.mWidth, kScreen.mHeight);
        uint32_t* pixels = image->GetBits();
        for (int32_t i = 0; i < kScreen.mWidth * kScreen.mHeight; ++i) {
            pixels[i] = 0xFF000000u | ((static_cast<uint32_t>(i) + seed) * 2246822519u >> 8);
        }
        image->BitsChanged();
        // Opaque, as a screen is: copied, its pixels stay as they are.
        image->SetImageMode(false, false);
        return image;
    };
    const auto inside = [&](int32_t x, int32_t y) {
        return std::any_of(areas.begin(), areas.end(),
                           [&](const Rect& area) { return area.Contains(x, y); });
    };
    // Draws in additive mode and then returns to normal mode, so later calls are not affected.
    const auto additive = [](Graphics& g, const std::function<void()>& draw) {
        g.SetDrawMode(kDrawModeAdditive);
        draw();
        g.SetDrawMode(kDrawModeNormal);
    };
    // Calls that may be cut cross the areas' edges; those drawn whole lie inside one or outside
    // both.
    const std::vector<std::pair<const char*, Drawing>> cases = {
        {"a fill",
         [](Graphics& g) {
             g.SetColor(Color(200, 10, 10, 120));
             g.FillRect(40, 30, 70, 40);
         }},
        {"a blit", [&](Graphics& g) { g.DrawImage(&mSprite, 55, 45); }},
        {"a mirrored blit",
         [&](Graphics& g) { g.DrawImageMirror(&mSprite, 85, 25, Rect(1, 2, 8, 7)); }},
        {"a batch of stamps",
         [&](Graphics& g) {
             std::vector<Graphics::ImageStamp> batch;
             for (int32_t i = 0; i < 30; ++i) {
                 batch.push_back({&mSprite, 6 * i, 3 * i, Color(250, 120, 30, 9 * i)});
             }
             additive(g, [&] { g.DrawImageStamps(batch); });
         }},
        {"turned, stretched and lines",
         [&](Graphics& g) {
             g.DrawImageRotated(&mSprite, 120, 40, 0.7);
             g.DrawImageStretched(&mSprite, 100, 60, 37, 23);
             g.DrawImageStretched(&mSprite, 62, 60, 20, 30);
             g.SetColor(Color(10, 250, 10));
             g.DrawLine(95, 25, 180, 90);
             g.DrawLine(5, 60, 80, 95);
         }},
    };
    // For each case, one draw goes to a whole picture and one goes through an AreasImage onto a
    // copy. Inside the areas the copy must equal the whole draw, and outside them it must equal
    // the untouched picture.
    for (const auto& [name, draw] : cases) {
        const auto whole = picture(1);
        Graphics wholeG(whole.get());
        draw(wholeG);
        const auto before = picture(1);
        const auto cut = picture(1);
        AreasImage areasImage(cut.get(), areas);
        Graphics cutG(&areasImage);
        draw(cutG);
        int wrong = 0;
        for (int32_t y = 0; y < kScreen.mHeight; ++y) {
            for (int32_t x = 0; x < kScreen.mWidth; ++x) {
                const size_t at = static_cast<size_t>(y * kScreen.mWidth + x);
                const uint32_t want = inside(x, y) ? whole->GetBits()[at] : before->GetBits()[at];
                wrong += cut->GetBits()[at] != want ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << name;
    }

    // Kept: the still part as drawn when it ends. Shown: its calls are dropped for the picture.
    const Drawing still = [&](Graphics& g) {
        g.SetColor(Color(0, 0, 0, 128));
        g.FillRect(0, 0, 200, 100);
        g.DrawImage(&mSprite, 55, 45);
    };
    const Drawing moving = [&](Graphics& g) { g.DrawImageRotated(&mSprite, 20, 20, 1.1); };
    const auto stillOnly = picture(2);
    Graphics stillG(stillOnly.get());
    still(stillG);
    const auto whole = picture(2);
    Graphics wholeG(whole.get());
    still(wholeG);
    moving(wholeG);
    // An opaque, screen-sized image that receives the still part. It must end up equal to
    // stillOnly, the still part drawn alone.
    MemoryImage kept(nullptr);
    kept.Create(kScreen.mWidth, kScreen.mHeight);
    kept.SetImageMode(false, false);
    const auto keeping = picture(2);
    {
        const Rect all[] = {kScreen};
        // A single area covers the whole screen, and the still part is kept. The keeping picture
        // must still equal the whole drawing, and kept must hold only the still part.
        AreasImage areasImage(keeping.get(), all, &kept, AreasImage::Still::kKeep);
        Graphics g(&areasImage);
        still(g);
        g.StillPartEnds();
        moving(g);
    }
    const auto shown = picture(3);
    {
        // With kShow, the white fill before StillPartEnds must not appear. Inside the areas the
        // result must equal the whole drawing from the kept still part plus the moving part, and
        // outside them it must equal a fresh picture(3).
        AreasImage areasImage(shown.get(), areas, &kept, AreasImage::Still::kShow);
        Graphics g(&areasImage);
        g.SetColor(Color(255, 255, 255));
        g.FillRect(0, 0, 200, 100);
        g.StillPartEnds();
        moving(g);
    }
    const auto other = picture(3);
    int wrong = 0;
    // Three checks at each pixel: kept against the still part alone, keeping against the whole
    // drawing, and shown against the whole drawing inside the areas or the untouched picture
    // outside them.
    for (size_t at = 0; at < static_cast<size_t>(kScreen.mWidth * kScreen.mHeight); ++at) {
        const int32_t x = static_cast<int32_t>(at) % kScreen.mWidth;
        const int32_t y = static_cast<int32_t>(at) / kScreen.mWidth;
        wrong += kept.GetBits()[at] != stillOnly->GetBits()[at] ? 1 : 0;
        wrong += keeping->GetBits()[at] != whole->GetBits()[at] ? 1 : 0;
        wrong += shown->GetBits()[at] != (inside(x, y) ? whole : other)->GetBits()[at] ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace Vesk
