// Time from a program's start to its first picture on screen, seen from
// outside: starts the command, then reads a rectangle of the X screen every
// 2 ms until it shows a picture (a busy image, not one flat colour), and
// prints on one line
//   start=<s> picture=<s> elapsed_ms=<ms> flat=<first flat non-black colour or ->
// with times on CLOCK_MONOTONIC. A flat colour that shows before the picture
// (an uninitialised frame) is reported by its RGB. The command is then
// stopped with SIGTERM, unless --keep is given (its pid is printed then).
//
//   bench_firstpicture [--region X,Y,W,H] [--timeout SECONDS] [--keep] -- COMMAND ARGS...

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Look {
    double meanR = 0, meanG = 0, meanB = 0, spread = 0;
};

Look look(XImage* image)
{
    Look result;
    double sum = 0, sum2 = 0;
    const int n = image->width * image->height;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const double r = double((pixel >> 16) & 0xff);
            const double g = double((pixel >> 8) & 0xff);
            const double b = double(pixel & 0xff);
            result.meanR += r;
            result.meanG += g;
            result.meanB += b;
            const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
            sum += luma;
            sum2 += luma * luma;
        }
    }
    result.meanR /= n;
    result.meanG /= n;
    result.meanB /= n;
    const double mean = sum / n;
    result.spread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    int rx = 380, ry = 170, rw = 200, rh = 200;
    double timeout = 30;
    bool keep = false;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--region") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &rx, &ry, &rw, &rh) != 4)
                return 2;
        } else if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc) {
            timeout = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--keep")) {
            keep = true;
        } else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: %s [--region X,Y,W,H] [--timeout S] [--keep] -- COMMAND...\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);

    const double start = now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[i], argv + i);
        _exit(127);
    }
    double picture = -1;
    std::string flat = "-";
    while (now() - start < timeout) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "the command ended before a picture showed\n");
            return 1;
        }
        XImage* image = XGetImage(display, root, rx, ry, unsigned(rw), unsigned(rh), AllPlanes, ZPixmap);
        if (image) {
            const double seen = now();
            const Look l = look(image);
            XDestroyImage(image);
            if (l.spread > 8) {
                picture = seen;
                break;
            }
            const bool black = l.meanR < 24 && l.meanG < 24 && l.meanB < 24;
            if (!black && flat == "-") {
                char text[64];
                std::snprintf(text, sizeof text, "%d,%d,%d@%.0fms", int(l.meanR), int(l.meanG),
                              int(l.meanB), (seen - start) * 1000);
                flat = text;
            }
        }
        usleep(2000);
    }
    std::printf("start=%.6f picture=%.6f elapsed_ms=%.0f flat=%s pid=%d\n", start, picture,
                picture > 0 ? (picture - start) * 1000 : -1.0, flat.c_str(), int(child));
    std::fflush(stdout);
    if (!keep) {
        kill(child, SIGTERM);
        int status = 0;
        for (int tries = 0; tries < 500 && waitpid(child, &status, WNOHANG) != child; ++tries)
            usleep(10000);
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    XCloseDisplay(display);
    return picture > 0 ? 0 : 1;
}
