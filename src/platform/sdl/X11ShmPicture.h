#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/PictureFit.h"
#include "platform/PixelOps.h"

namespace platform {

// A window's picture in memory shared with the X server, shown by put requests that do not
// wait for the server (a converted one, where memory cannot be shared, by plain puts). The server
// reads the memory in the order of the requests, and each write into it lies in an area a later put
// shows, so the window ends up showing what the memory last held; a put still being read when the
// next frame is written shows parts of that frame early, never stale ones. It has a connection of
// its own, whose errors (a window already gone) are read and dropped. Used by one thread at a time.
//
// A scaled one shows the picture at the larger size of a PictureFit: the puts go to a copy the
// server keeps, which the server then scales (bilinear, as RENDER filters) into the window, so
// that only the picture's own pixels cross over, not the many more of the window's.
class X11ShmPicture {
public:
    // Null when the window takes 32-bit pixels of 0x00RRGGBB and the server cannot share memory
    // with this process (another machine, no MIT-SHM), or it takes other pixels that neither
    // MakeConverted nor the server (RENDER, through shared memory) can convert them into.
    static std::unique_ptr<X11ShmPicture> Make(unsigned long window, int32_t width, int32_t height);
    // A picture kept in memory of our own and converted here into the window's pixels (32 bits
    // wide, any channel widths) as it is shown, through shared memory or plain puts. Null for a
    // window that takes the picture's pixels as they are.
    static std::unique_ptr<X11ShmPicture> MakeConverted(unsigned long window, int32_t width,
                                                        int32_t height);
    // A picture of the fit's picture size shown at the fit's place; null also where the server
    // cannot scale pictures (no RENDER with transforms and the bilinear filter) or, without
    // `anyPixels`, the window does not take the picture's own pixels: the server scales into
    // those several times slower than the game does, so they are asked for only where the game
    // cannot write the window's pixels at all (8 bits).
    static std::unique_ptr<X11ShmPicture> MakeScaled(unsigned long window, const PictureFit& fit,
                                                     bool anyPixels = false);

    // Connections to the server opened by this process's pictures, one for each picture tried:
    // for tests.
    static uint32_t ConnectionsOpened();
    ~X11ShmPicture();
    X11ShmPicture(const X11ShmPicture&) = delete;
    X11ShmPicture& operator=(const X11ShmPicture&) = delete;

    uint32_t* Pixels() const;
    int32_t Width() const;
    int32_t Height() const;
    // In bytes.
    int32_t Pitch() const { return Width() * 4; }
    const PictureFit& Fit() const;
    bool Scaled() const;
    // Sends the area, in picture pixels, to the same place in the window, or scaled to where
    // the window shows it.
    void Show(int32_t x, int32_t y, int32_t width, int32_t height);
    // As Show, but the put waits in the connection's buffer until Send.
    void Queue(int32_t x, int32_t y, int32_t width, int32_t height);
    // A converted picture's memory shared with the server, in the window's own pixels, where
    // they have channels of 8 bits or more (10-bit desktops), with how they take ours; null
    // otherwise. Areas written there are shown by QueueWritten.
    uint32_t* WindowPixels() const;
    const std::optional<WideChannels>& Wide() const;
    // As Queue, for an area written into WindowPixels instead of Pixels.
    void QueueWritten(int32_t x, int32_t y, int32_t width, int32_t height);
    // Queues black over the window around a scaled picture.
    void QueueBars();
    // Sends the puts queued.
    void Send();

private:
    struct State;
    enum class Puts {
        kToWindow,  // shared memory put into the window, which takes the picture's pixels
        kToCopy,    // shared memory put into the server's copy, of the picture's pixels
        kConverted  // into the window, from shared memory where the server takes it
    };
    // The connection, the memory and a GC for the window; null where they cannot be.
    static std::unique_ptr<State> MakeState(unsigned long window, int32_t width, int32_t height,
                                            Puts puts);
    void QueueArea(int32_t x, int32_t y, int32_t width, int32_t height, bool convert);
    // Converts rows of the area into the window's pixels and puts them, in requests the server
    // takes.
    void PutConverted(int32_t x, int32_t y, int32_t width, int32_t height);
    explicit X11ShmPicture(std::unique_ptr<State> state);

    std::unique_ptr<State> mState;
};

}  // namespace platform
