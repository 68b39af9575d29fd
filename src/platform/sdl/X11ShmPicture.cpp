// xcb's names stay inside this file.
#include "platform/sdl/X11ShmPicture.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/PixelOps.h"

namespace platform {

namespace {

// Errors of puts to a window already gone come back as events; they are read this many puts
// apart, so that the socket never fills with them.
constexpr uint32_t kPutsBetweenReads = 64;

// A plain put carries at most this much, however much the server takes: its pixels are
// converted into a buffer that stays in the caches while it is sent.
constexpr size_t kMostPutBytes = size_t{256} << 10;

std::atomic<uint32_t> gConnectionsOpened{0};

template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// The window's visual has depth 24 with red, green and blue in the low three bytes of
// 32-bit little-endian pixels, as the picture is kept.
bool TakesXrgbPixels(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    bool fourBytes = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == 24) {
            fourBytes = it.data->bits_per_pixel == 32;
        }
    }
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!fourBytes || geometry == nullptr || attributes == nullptr || geometry->depth != 24) {
        return false;
    }
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0;
             xcb_depth_next(&depth)) {
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0;
                 xcb_visualtype_next(&visual)) {
                if (visual.data->visual_id == attributes->visual) {
                    return visual.data->red_mask == 0xFF0000u &&
                           visual.data->green_mask == 0x00FF00u &&
                           visual.data->blue_mask == 0x0000FFu;
                }
            }
        }
    }
    return false;
}

// The server keeps depth-24 pixmaps in 32-bit little-endian pixels, as the picture is kept.
bool KeepsXrgbPixmaps(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == 24) {
            return it.data->bits_per_pixel == 32;
        }
    }
    return false;
}

// A channel of `mask` (contiguous bits) for each 8-bit level, spread over its bits as a
// wider channel's full scale would be.
std::array<uint32_t, 256> ChannelTable(uint32_t mask) {
    std::array<uint32_t, 256> table{};
    if (mask == 0) {
        return table;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    for (uint32_t level = 0; level < 256; ++level) {
        const uint32_t value =
            bits >= 8 ? (level << (bits - 8)) | (level >> (16 - bits)) : level >> (8 - bits);
        table[level] = (value << shift) & mask;
    }
    return table;
}

bool Contiguous(uint32_t mask) {
    return mask != 0 && std::popcount(mask) <= 16 &&
           std::popcount(mask) == std::countr_one(mask >> std::countr_zero(mask));
}

// The window's visual when its pixels are 32 bits wide with three channels of at most 16 bits
// each; null otherwise.
std::optional<xcb_visualtype_t> WideVisual(xcb_connection_t* connection, xcb_window_t window,
                                           uint8_t& depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || geometry == nullptr ||
        attributes == nullptr) {
        return std::nullopt;
    }
    depth = geometry->depth;
    bool wide = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            wide = it.data->bits_per_pixel == 32;
        }
    }
    for (auto screen = xcb_setup_roots_iterator(setup); wide && screen.rem > 0;
         xcb_screen_next(&screen)) {
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem > 0;
             xcb_depth_next(&d)) {
            for (auto visual = xcb_depth_visuals_iterator(d.data); visual.rem > 0;
                 xcb_visualtype_next(&visual)) {
                const xcb_visualtype_t& v = *visual.data;
                if (v.visual_id == attributes->visual &&
                    (v._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                     v._class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                    Contiguous(v.red_mask) && Contiguous(v.green_mask) && Contiguous(v.blue_mask)) {
                    return v;
                }
            }
        }
    }
    return std::nullopt;
}

// RENDER's x8r8g8b8 picture format; 0 where it has none.
xcb_render_pictformat_t XrgbFormat(const xcb_render_query_pict_formats_reply_t* formats) {
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem > 0;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        const xcb_render_directformat_t& d = f.direct;
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 24 && d.red_shift == 16 &&
            d.red_mask == 0xFF && d.green_shift == 8 && d.green_mask == 0xFF && d.blue_shift == 0 &&
            d.blue_mask == 0xFF && d.alpha_mask == 0) {
            return f.id;
        }
    }
    return 0;
}

// Whether RENDER's format keeps colours in the pixel (not through a colour map).
bool IsDirect(const xcb_render_query_pict_formats_reply_t* formats, xcb_render_pictformat_t id) {
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem > 0;
         xcb_render_pictforminfo_next(&it)) {
        if (it.data->id == id) {
            return it.data->type == XCB_RENDER_PICT_TYPE_DIRECT;
        }
    }
    return false;
}

// RENDER's picture format for a visual; 0 where it has none.
xcb_render_pictformat_t FormatOfVisual(const xcb_render_query_pict_formats_reply_t* formats,
                                       xcb_visualid_t visual) {
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(formats); screen.rem > 0;
         xcb_render_pictscreen_next(&screen)) {
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem > 0;
             xcb_render_pictdepth_next(&depth)) {
            for (auto it = xcb_render_pictdepth_visuals_iterator(depth.data); it.rem > 0;
                 xcb_render_pictvisual_next(&it)) {
                if (it.data->visual == visual) {
                    return it.data->format;
                }
            }
        }
    }
    return 0;
}

// Whether the server filters pictures of this drawable bilinearly.
bool FiltersBilinear(xcb_connection_t* connection, xcb_drawable_t drawable) {
    const ReplyPtr<xcb_render_query_filters_reply_t> filters(xcb_render_query_filters_reply(
        connection, xcb_render_query_filters(connection, drawable), nullptr));
    if (filters == nullptr) {
        return false;
    }
    for (auto it = xcb_render_query_filters_filters_iterator(filters.get()); it.rem > 0;
         xcb_str_next(&it)) {
        if (std::string_view(xcb_str_name(it.data), xcb_str_name_length(it.data)) == "bilinear") {
            return true;
        }
    }
    return false;
}

// 16.16 fixed point, rounded.
xcb_render_fixed_t Fixed(int64_t numerator, int64_t denominator) {
    return static_cast<xcb_render_fixed_t>((numerator * 65536 * 2 + denominator) /
                                           (2 * denominator));
}

}  // namespace

struct X11ShmPicture::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    xcb_shm_seg_t segment = 0;
    bool attached = false;
    void* memory = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t puts = 0;
    // Scaled: the server's copy, RENDER's pictures of it and of the window, and where the
    // window shows it.
    xcb_pixmap_t copy = 0;
    xcb_render_picture_t copyPicture = 0;
    xcb_render_picture_t windowPicture = 0;
    PictureFit fit;
    // Converted: the picture in memory of our own, turned into the window's pixels (of this
    // depth) in the shared memory as each area is put, or, where memory is not shared, into
    // `band`, put a part at a time of at most `mostPutBytes`.
    std::vector<uint32_t> picture;
    uint8_t depth = 24;
    std::array<uint32_t, 256> red{};
    std::array<uint32_t, 256> green{};
    std::array<uint32_t, 256> blue{};
    // Where every channel has 8 bits or more (10-bit desktops), they are widened by shifts
    // instead of the tables.
    std::optional<WideChannels> wide;
    std::vector<uint32_t> band;
    size_t mostPutBytes = 0;

    // Reads the errors of puts to a window already gone every so many puts.
    void CountPut() {
        if (++puts % kPutsBetweenReads == 0) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                std::free(event);
            }
        }
    }

    void Convert(const uint32_t* from, int32_t count, uint32_t* to) const {
        if (wide) {
            WidenPixels(from, count, *wide, to);
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t p = from[i];
            to[i] = red[(p >> 16) & 0xFF] | green[(p >> 8) & 0xFF] | blue[p & 0xFF];
        }
    }

    ~State() {
        if (connection != nullptr) {
            if (windowPicture != 0) {
                xcb_render_free_picture(connection, windowPicture);
            }
            if (copyPicture != 0) {
                xcb_render_free_picture(connection, copyPicture);
            }
            if (copy != 0) {
                xcb_free_pixmap(connection, copy);
            }
            if (attached) {
                xcb_shm_detach(connection, segment);
            }
            if (gc != 0) {
                xcb_free_gc(connection, gc);
            }
            // The server must be done reading the memory before it goes.
            std::free(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            xcb_disconnect(connection);
        }
        if (memory != nullptr) {
            shmdt(memory);
        }
    }
};

uint32_t X11ShmPicture::ConnectionsOpened() {
    return gConnectionsOpened.load();
}

std::unique_ptr<X11ShmPicture> X11ShmPicture::Make(unsigned long window, int32_t width,
                                                   int32_t height) {
    std::unique_ptr<State> state = MakeState(window, width, height, Puts::kToWindow);
    if (state == nullptr) {
        // A window of other pixels: converted here where they are 32 bits wide (three lookups
        // a pixel cost the server's float conversion of 10-bit channels many times over), or
        // by the server as it copies.
        std::unique_ptr<X11ShmPicture> converted = MakeConverted(window, width, height);
        return converted != nullptr
                   ? std::move(converted)
                   : MakeScaled(window, PictureFit::Make(width, height, width, height),
                                /*anyPixels=*/true);
    }
    state->fit = PictureFit::Make(width, height, width, height);
    return std::unique_ptr<X11ShmPicture>(new X11ShmPicture(std::move(state)));
}

std::unique_ptr<X11ShmPicture> X11ShmPicture::MakeScaled(unsigned long window,
                                                         const PictureFit& fit, bool anyPixels) {
    if (fit.Empty() || fit.x < 0 || fit.y < 0 || fit.x + fit.width > 0x7FFF ||
        fit.y + fit.height > 0x7FFF) {
        return nullptr;
    }
    // RENDER converts between the copy's pixels and the window's, whatever its depth.
    std::unique_ptr<State> state =
        MakeState(window, fit.pictureWidth, fit.pictureHeight, Puts::kToCopy);
    if (state == nullptr) {
        return nullptr;
    }
    xcb_connection_t* connection = state->connection;
    if (!anyPixels && !TakesXrgbPixels(connection, state->window)) {
        return nullptr;
    }
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection, &xcb_render_id);
    if (render == nullptr || render->present == 0) {
        return nullptr;
    }
    // Transforms and filters came with 0.6.
    const ReplyPtr<xcb_render_query_version_reply_t> version(xcb_render_query_version_reply(
        connection, xcb_render_query_version(connection, 0, 11), nullptr));
    if (version == nullptr || (version->major_version == 0 && version->minor_version < 6) ||
        !FiltersBilinear(connection, state->window)) {
        return nullptr;
    }
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, state->window), nullptr));
    const ReplyPtr<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(connection, xcb_render_query_pict_formats(connection),
                                            nullptr));
    const xcb_render_pictformat_t format = attributes != nullptr && formats != nullptr
                                               ? FormatOfVisual(formats.get(), attributes->visual)
                                               : 0;
    const xcb_render_pictformat_t copyFormat = formats != nullptr ? XrgbFormat(formats.get()) : 0;
    // A colour-mapped window would need the map filled with the picture's colours first.
    if (format == 0 || copyFormat == 0 || !IsDirect(formats.get(), format)) {
        return nullptr;
    }
    state->copy = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 24, state->copy, state->window,
                      static_cast<uint16_t>(fit.pictureWidth),
                      static_cast<uint16_t>(fit.pictureHeight));
    const uint32_t noExposures = 0;
    state->gc = xcb_generate_id(connection);
    xcb_create_gc(connection, state->gc, state->copy, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    // Past its edges the copy reads as its edge pixels, as a scaled edge should.
    state->copyPicture = xcb_generate_id(connection);
    const uint32_t pad = XCB_RENDER_REPEAT_PAD;
    xcb_render_create_picture(connection, state->copyPicture, state->copy, copyFormat,
                              XCB_RENDER_CP_REPEAT, &pad);
    const char bilinear[] = "bilinear";
    xcb_render_set_picture_filter(connection, state->copyPicture, sizeof bilinear - 1, bilinear, 0,
                                  nullptr);
    // Window pixel centres map to picture points a source pixel per fit.width / pictureWidth.
    const xcb_render_transform_t scale{Fixed(fit.pictureWidth, fit.width),
                                       0,
                                       0,
                                       0,
                                       Fixed(fit.pictureHeight, fit.height),
                                       0,
                                       0,
                                       0,
                                       Fixed(1, 1)};
    xcb_render_set_picture_transform(connection, state->copyPicture, scale);
    state->windowPicture = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_render_create_picture_checked(connection, state->windowPicture,
                                                      state->window, format, 0, nullptr));
    if (error != nullptr) {
        std::free(error);
        state->windowPicture = 0;
        return nullptr;
    }
    state->fit = fit;
    return std::unique_ptr<X11ShmPicture>(new X11ShmPicture(std::move(state)));
}

std::unique_ptr<X11ShmPicture> X11ShmPicture::MakeConverted(unsigned long window, int32_t width,
                                                            int32_t height) {
    std::unique_ptr<State> state = MakeState(window, width, height, Puts::kConverted);
    if (state == nullptr) {
        return nullptr;
    }
    uint8_t depth = 0;
    const std::optional<xcb_visualtype_t> visual =
        WideVisual(state->connection, state->window, depth);
    // SDL's own window surface shows a window that takes our pixels.
    if (!visual || TakesXrgbPixels(state->connection, state->window)) {
        return nullptr;
    }
    if (!state->attached) {
        // The length counts 4-byte units; a put's header comes before its pixels.
        const size_t most = size_t{xcb_get_maximum_request_length(state->connection)} * 4;
        state->mostPutBytes = std::min(
            most > sizeof(xcb_put_image_request_t) ? most - sizeof(xcb_put_image_request_t) : 0,
            kMostPutBytes);
        if (state->mostPutBytes < 4) {
            return nullptr;
        }
    }
    state->depth = depth;
    state->red = ChannelTable(visual->red_mask);
    state->green = ChannelTable(visual->green_mask);
    state->blue = ChannelTable(visual->blue_mask);
    state->wide = WideChannelsOf(visual->red_mask, visual->green_mask, visual->blue_mask);
    state->picture.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    state->gc = xcb_generate_id(state->connection);
    const uint32_t noExposures = 0;
    xcb_create_gc(state->connection, state->gc, state->window, XCB_GC_GRAPHICS_EXPOSURES,
                  &noExposures);
    state->fit = PictureFit::Make(width, height, width, height);
    return std::unique_ptr<X11ShmPicture>(new X11ShmPicture(std::move(state)));
}

std::unique_ptr<X11ShmPicture::State> X11ShmPicture::MakeState(unsigned long window, int32_t width,
                                                               int32_t height, Puts puts) {
    if (window == 0 || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->connection = xcb_connect(nullptr, nullptr);
    ++gConnectionsOpened;
    xcb_connection_t* connection = state->connection;
    if (xcb_connection_has_error(connection) != 0) {
        return nullptr;
    }
    const xcb_window_t xid = static_cast<xcb_window_t>(window);
    state->window = xid;
    state->width = width;
    state->height = height;
    if ((puts == Puts::kToWindow && !TakesXrgbPixels(connection, xid)) ||
        (puts == Puts::kToCopy && !KeepsXrgbPixmaps(connection))) {
        return nullptr;
    }
    // A converted picture goes by plain puts where the server cannot share memory.
    const bool mayPutPlainly = puts == Puts::kConverted;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (shm == nullptr || shm->present == 0) {
        return mayPutPlainly ? std::move(state) : nullptr;
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return mayPutPlainly ? std::move(state) : nullptr;
    }
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return mayPutPlainly ? std::move(state) : nullptr;
    }
    state->memory = memory;
    state->segment = xcb_generate_id(connection);
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_shm_attach_checked(connection, state->segment, id, 0));
    // The segment goes once both sides have let go; a server on another machine refuses it.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        shmdt(memory);
        state->memory = nullptr;
        return mayPutPlainly ? std::move(state) : nullptr;
    }
    state->attached = true;
    if (puts == Puts::kToWindow) {
        state->gc = xcb_generate_id(connection);
        const uint32_t noExposures = 0;
        xcb_create_gc(connection, state->gc, xid, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    }
    return state;
}

X11ShmPicture::X11ShmPicture(std::unique_ptr<State> state) : mState(std::move(state)) {}

X11ShmPicture::~X11ShmPicture() = default;

uint32_t* X11ShmPicture::Pixels() const {
    if (!mState->picture.empty()) {
        return mState->picture.data();
    }
    return static_cast<uint32_t*>(mState->memory);
}

int32_t X11ShmPicture::Width() const {
    return mState->width;
}

int32_t X11ShmPicture::Height() const {
    return mState->height;
}

const PictureFit& X11ShmPicture::Fit() const {
    return mState->fit;
}

bool X11ShmPicture::Scaled() const {
    return mState->copy != 0;
}

void X11ShmPicture::Show(int32_t x, int32_t y, int32_t width, int32_t height) {
    Queue(x, y, width, height);
    Send();
}

void X11ShmPicture::Send() {
    xcb_flush(mState->connection);
}

void X11ShmPicture::QueueBars() {
    State& s = *mState;
    if (s.copy == 0) {
        return;
    }
    const PictureFit& f = s.fit;
    const auto rect = [](int32_t left, int32_t top, int32_t right, int32_t bottom) {
        return xcb_rectangle_t{static_cast<int16_t>(left), static_cast<int16_t>(top),
                               static_cast<uint16_t>(std::max(right - left, 0)),
                               static_cast<uint16_t>(std::max(bottom - top, 0))};
    };
    // Above, below, left and right of the picture, as far as the window may reach.
    constexpr int32_t kFar = 0x7FFF;
    const xcb_rectangle_t bars[] = {rect(0, 0, kFar, f.y), rect(0, f.y + f.height, kFar, kFar),
                                    rect(0, f.y, f.x, f.y + f.height),
                                    rect(f.x + f.width, f.y, kFar, f.y + f.height)};
    const xcb_render_color_t black{0, 0, 0, 0xFFFF};
    xcb_render_fill_rectangles(s.connection, XCB_RENDER_PICT_OP_SRC, s.windowPicture, black, 4,
                               bars);
}

uint32_t* X11ShmPicture::WindowPixels() const {
    const State& s = *mState;
    return s.attached && !s.picture.empty() && s.wide ? static_cast<uint32_t*>(s.memory) : nullptr;
}

const std::optional<WideChannels>& X11ShmPicture::Wide() const {
    return mState->wide;
}

void X11ShmPicture::Queue(int32_t x, int32_t y, int32_t width, int32_t height) {
    QueueArea(x, y, width, height, /*convert=*/true);
}

void X11ShmPicture::QueueWritten(int32_t x, int32_t y, int32_t width, int32_t height) {
    QueueArea(x, y, width, height, /*convert=*/false);
}

void X11ShmPicture::QueueArea(int32_t x, int32_t y, int32_t width, int32_t height, bool convert) {
    State& s = *mState;
    x = std::clamp(x, 0, s.width);
    y = std::clamp(y, 0, s.height);
    width = std::clamp(width, 0, s.width - x);
    height = std::clamp(height, 0, s.height - y);
    if (width == 0 || height == 0) {
        return;
    }
    if (!s.attached) {
        PutConverted(x, y, width, height);
        return;
    }
    if (!s.picture.empty() && convert) {
        // The server may still be reading an earlier put of this area: as with the picture
        // itself, what it shows is this frame's or a later one's.
        auto* out = static_cast<uint32_t*>(s.memory);
        for (int32_t row = y; row < y + height; ++row) {
            const size_t at =
                static_cast<size_t>(row) * static_cast<size_t>(s.width) + static_cast<size_t>(x);
            s.Convert(s.picture.data() + at, width, out + at);
        }
    }
    xcb_shm_put_image(s.connection, s.copy != 0 ? s.copy : s.window, s.gc,
                      static_cast<uint16_t>(s.width), static_cast<uint16_t>(s.height),
                      static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                      static_cast<int16_t>(x), static_cast<int16_t>(y), s.copy != 0 ? 24 : s.depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.segment, 0);
    if (s.copy != 0) {
        // The window pixels whose samples may read the area: those whose centre maps within a
        // source pixel of it, and one more each side for the server's rounding.
        const PictureFit& f = s.fit;
        const auto first = [](int32_t from, int32_t shown, int32_t source) {
            return std::max<int64_t>((int64_t{2} * from - 1) * shown / (int64_t{2} * source) - 2,
                                     0);
        };
        const auto last = [](int32_t to, int32_t shown, int32_t source) {
            return std::min<int64_t>(
                ((int64_t{2} * to + 1) * shown + 2 * source - 1) / (int64_t{2} * source) + 2,
                shown);
        };
        const int64_t left = first(x, f.width, f.pictureWidth);
        const int64_t right = last(x + width, f.width, f.pictureWidth);
        const int64_t top = first(y, f.height, f.pictureHeight);
        const int64_t bottom = last(y + height, f.height, f.pictureHeight);
        if (left < right && top < bottom) {
            xcb_render_composite(
                s.connection, XCB_RENDER_PICT_OP_SRC, s.copyPicture, XCB_NONE, s.windowPicture,
                static_cast<int16_t>(left), static_cast<int16_t>(top), 0, 0,
                static_cast<int16_t>(f.x + left), static_cast<int16_t>(f.y + top),
                static_cast<uint16_t>(right - left), static_cast<uint16_t>(bottom - top));
        }
    }
    s.CountPut();
}

void X11ShmPicture::PutConverted(int32_t x, int32_t y, int32_t width, int32_t height) {
    State& s = *mState;
    // Bands of whole rows of the area, or parts of a row too wide for one put.
    const auto most = static_cast<int32_t>(std::min<size_t>(s.mostPutBytes / 4, 0x7FFFFFFF));
    const int32_t columns = std::min(width, most);
    const int32_t rows = std::clamp(most / columns, 1, height);
    s.band.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int32_t top = y; top < y + height; top += rows) {
        const int32_t bandRows = std::min(rows, y + height - top);
        for (int32_t left = x; left < x + width; left += columns) {
            const int32_t bandColumns = std::min(columns, x + width - left);
            for (int32_t row = 0; row < bandRows; ++row) {
                s.Convert(s.picture.data() +
                              static_cast<size_t>(top + row) * static_cast<size_t>(s.width) +
                              static_cast<size_t>(left),
                          bandColumns, s.band.data() + static_cast<size_t>(row) * bandColumns);
            }
            xcb_put_image(s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.window, s.gc,
                          static_cast<uint16_t>(bandColumns), static_cast<uint16_t>(bandRows),
                          static_cast<int16_t>(left), static_cast<int16_t>(top), 0, s.depth,
                          static_cast<uint32_t>(bandColumns) * static_cast<uint32_t>(bandRows) * 4,
                          reinterpret_cast<const uint8_t*>(s.band.data()));
            s.CountPut();
        }
    }
}

}  // namespace platform
