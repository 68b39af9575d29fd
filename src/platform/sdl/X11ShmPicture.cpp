// xcb's names stay inside this file.
#include "platform/sdl/X11ShmPicture.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

// Errors of puts to a window already gone come back as events; they are read this many puts
// apart, so that the socket never fills with them.
constexpr uint32_t kPutsBetweenReads = 64;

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

    ~State() {
        if (connection != nullptr) {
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

std::unique_ptr<X11ShmPicture> X11ShmPicture::Make(unsigned long window, int32_t width,
                                                   int32_t height) {
    if (window == 0 || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->connection = xcb_connect(nullptr, nullptr);
    xcb_connection_t* connection = state->connection;
    if (xcb_connection_has_error(connection) != 0) {
        return nullptr;
    }
    const xcb_window_t xid = static_cast<xcb_window_t>(window);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (shm == nullptr || shm->present == 0 || !TakesXrgbPixels(connection, xid)) {
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return nullptr;
    }
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    state->memory = memory;
    state->segment = xcb_generate_id(connection);
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_shm_attach_checked(connection, state->segment, id, 0));
    // The segment goes once both sides have let go; a server on another machine refuses it.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        return nullptr;
    }
    state->attached = true;
    state->gc = xcb_generate_id(connection);
    const uint32_t noExposures = 0;
    xcb_create_gc(connection, state->gc, xid, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    state->window = xid;
    state->width = width;
    state->height = height;
    return std::unique_ptr<X11ShmPicture>(new X11ShmPicture(std::move(state)));
}

X11ShmPicture::X11ShmPicture(std::unique_ptr<State> state) : mState(std::move(state)) {}

X11ShmPicture::~X11ShmPicture() = default;

uint32_t* X11ShmPicture::Pixels() const {
    return static_cast<uint32_t*>(mState->memory);
}

int32_t X11ShmPicture::Width() const {
    return mState->width;
}

int32_t X11ShmPicture::Height() const {
    return mState->height;
}

void X11ShmPicture::Show(int32_t x, int32_t y, int32_t width, int32_t height) {
    Queue(x, y, width, height);
    Send();
}

void X11ShmPicture::Send() {
    xcb_flush(mState->connection);
}

void X11ShmPicture::Queue(int32_t x, int32_t y, int32_t width, int32_t height) {
    State& s = *mState;
    xcb_shm_put_image(s.connection, s.window, s.gc, static_cast<uint16_t>(s.width),
                      static_cast<uint16_t>(s.height), static_cast<uint16_t>(x),
                      static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, s.segment, 0);
    if (++s.puts % kPutsBetweenReads == 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(s.connection)) {
            std::free(event);
        }
    }
}

}  // namespace platform
