// make_levelshots OUTDIR: draws the sample maps' level shots and load screens,
// a simple scene of its own for each map (sky, hills, a few shapes), and
// writes each in the kind of file its game reads:
//   levelshots/mp_zarn_harbor.tga            24-bit TGA, 256 x 256
//   levelshots/mp_zarn_depot.jpg             JPEG, 512 x 512
//   images/loadscreen_zarn_frozen_ridge.iwi  IWI, DXT1, 1024 x 1024 (named by the map's level file)
//   images/loadscreen_mp_zarn_canal.iwi      IWI, 8-bit ARGB, 512 x 512
// The third Call of Duty map has none, so that the samples show a map without.
// Drawn here rather than taken from anywhere, so that every byte of the
// samples is ours; the JPEG encoder is libjpeg-turbo's.
// jpeglib.h uses FILE without including its header.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A picture in coordinates from 0 to 1 on both sides, so that each scene
// looks the same at any size.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), pixels_(std::size_t(width) * height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }

    // Paints every pixel whose centre the shape holds.
    void Fill(const std::function<bool(double, double)>& inside,
              const std::function<Rgb(double, double)>& colour) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const double u = (x + 0.5) / width_, v = (y + 0.5) / height_;
                if (inside(u, v)) pixels_[std::size_t(y) * width_ + x] = colour(u, v);
            }
    }
    void Fill(const std::function<bool(double, double)>& inside, Rgb colour) {
        Fill(inside, [colour](double, double) { return colour; });
    }

    void Sky(Rgb top, Rgb horizon, double at) {
        Fill([](double, double) { return true; },
             [=](double, double v) { return Mix(top, horizon, v / at); });
    }
    void Disc(double cu, double cv, double radius, Rgb colour) {
        Fill([=](double u, double v) { return std::hypot(u - cu, v - cv) <= radius; }, colour);
    }
    void Rect(double u0, double v0, double u1, double v1, Rgb colour) {
        Fill([=](double u, double v) { return u >= u0 && u < u1 && v >= v0 && v < v1; }, colour);
    }
    // A triangle standing on its base, apex at (cu, top).
    void Peak(double cu, double top, double halfWidth, double base, Rgb colour) {
        Fill(
            [=](double u, double v) {
                return v >= top && v < base &&
                       std::abs(u - cu) <= halfWidth * (v - top) / (base - top);
            },
            colour);
    }
    // Everything below a line that rolls as a sum of waves.
    void Hills(double level, double height, double waves, double phase, Rgb near, Rgb far) {
        Fill([=](double u,
                 double v) { return v >= level - height * std::sin(waves * u * 6.2832 + phase); },
             [=](double, double v) { return Mix(far, near, (v - level + height) / (1 - level)); });
    }

private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

std::uint8_t Byte(double c) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0, 255.0)));
}

// --- The scenes ---------------------------------------------------------------

Canvas Harbor(int side) {
    Canvas c(side, side);
    c.Sky({40, 90, 170}, {190, 220, 240}, 0.6);
    c.Disc(0.78, 0.2, 0.08, {255, 230, 120});
    c.Hills(0.55, 0.08, 0.7, 1.0, {60, 120, 50}, {110, 160, 90});
    c.Rect(0, 0.62, 1, 1, {20, 60, 120});
    for (int k = 0; k < 6; ++k)
        c.Rect(0.1 + 0.14 * k, 0.7 + 0.045 * k, 0.2 + 0.14 * k, 0.71 + 0.045 * k, {120, 170, 220});
    c.Rect(0.18, 0.3, 0.24, 0.62, {240, 240, 235});  // the lighthouse
    c.Rect(0.17, 0.26, 0.25, 0.31, {200, 40, 40});
    c.Fill(
        [](double u, double v) {
            return v >= 0.74 && v < 0.8 && u >= 0.5 + (v - 0.74) && u < 0.78 - (v - 0.74);
        },
        Rgb{110, 70, 40});  // the boat
    c.Peak(0.64, 0.52, 0.1, 0.74, {250, 250, 250});
    return c;
}

Canvas Depot(int side) {
    Canvas c(side, side);
    c.Sky({120, 40, 60}, {250, 160, 70}, 0.62);
    c.Disc(0.3, 0.55, 0.14, {255, 200, 90});
    c.Hills(0.6, 0.03, 1.5, 0.0, {70, 50, 35}, {110, 80, 60});
    c.Rect(0.52, 0.34, 0.92, 0.62, {120, 35, 30});  // the shed
    c.Peak(0.72, 0.24, 0.22, 0.34, {70, 70, 80});
    c.Rect(0.64, 0.46, 0.72, 0.62, {40, 25, 20});
    // Two rails meeting at the horizon, and their sleepers.
    for (const double sign : {-1.0, 1.0})
        c.Fill(
            [sign](double u, double v) {
                return v > 0.62 && std::abs(u - (0.4 + sign * (v - 0.62) * 0.9)) < 0.006 + 0.01 * v;
            },
            Rgb{180, 180, 190});
    for (int k = 0; k < 7; ++k) {
        const double v = 0.66 + 0.05 * k, half = (v - 0.62) * 0.9 + 0.03;
        c.Rect(0.4 - half, v, 0.4 + half, v + 0.012, {90, 60, 40});
    }
    return c;
}

Canvas Ridge(int side) {
    Canvas c(side, side);
    c.Sky({50, 30, 90}, {240, 150, 170}, 0.55);
    c.Disc(0.75, 0.16, 0.06, {245, 245, 230});
    c.Peak(0.3, 0.22, 0.4, 0.6, {150, 150, 175});
    c.Peak(0.3, 0.22, 0.1, 0.32, {250, 250, 255});
    c.Peak(0.68, 0.3, 0.38, 0.6, {120, 120, 150});
    c.Peak(0.68, 0.3, 0.09, 0.39, {240, 240, 250});
    c.Hills(0.62, 0.04, 1.2, 2.0, {225, 230, 245}, {170, 180, 210});
    for (int k = 0; k < 5; ++k) {  // pines
        const double u = 0.12 + 0.18 * k, base = 0.86 + 0.02 * (k % 2);
        c.Peak(u, base - 0.2, 0.05, base, {25, 70, 45});
        c.Rect(u - 0.008, base, u + 0.008, base + 0.04, {70, 45, 30});
    }
    return c;
}

Canvas Canal(int side) {
    Canvas c(side, side);
    c.Sky({90, 150, 210}, {230, 235, 230}, 0.5);
    c.Hills(0.5, 0.02, 2.0, 0.5, {150, 140, 120}, {180, 175, 160});
    // Houses on both banks, taller near the viewer.
    for (int k = 0; k < 4; ++k) {
        const double depth = 0.1 * k, h = 0.12 + 0.08 * (3 - k);
        const Rgb wall = k % 2 ? Rgb{200, 170, 120} : Rgb{170, 90, 70};
        c.Rect(0.02 + depth, 0.5 - h, 0.12 + depth, 0.6 + 0.02 * (3 - k), wall);
        c.Rect(0.88 - depth, 0.5 - h, 0.98 - depth, 0.6 + 0.02 * (3 - k), wall);
    }
    // The water, narrowing to the bridge.
    c.Fill([](double u, double v) { return v >= 0.55 && std::abs(u - 0.5) < (v - 0.5) * 0.9; },
           [](double, double v) {
               return Mix({60, 110, 120}, {20, 60, 80}, (v - 0.55) / 0.45);
           });
    c.Fill(
        [](double u, double v) {
            return v >= 0.42 && v < 0.56 && std::abs(u - 0.5) < 0.2 &&
                   !(v > 0.47 && std::hypot((u - 0.5) / 0.13, (v - 0.56) / 0.09) < 1);
        },
        Rgb{110, 100, 95});  // the bridge
    return c;
}

// --- The files ------------------------------------------------------------------

void Le16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}
void Le32(std::string& out, std::uint32_t v) {
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}

// Uncompressed true colour, origin at the bottom left as most tools write it.
std::string Tga(const Canvas& c) {
    std::string out(12, '\0');
    out[2] = 2;
    Le16(out, static_cast<unsigned>(c.width()));
    Le16(out, static_cast<unsigned>(c.height()));
    out += static_cast<char>(24);
    out += '\0';
    for (int y = c.height() - 1; y >= 0; --y)
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            out += static_cast<char>(Byte(p.b));
            out += static_cast<char>(Byte(p.g));
            out += static_cast<char>(Byte(p.r));
        }
    return out;
}

std::string Jpeg(const Canvas& c) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(c.width());
    info.image_height = static_cast<JDIMENSION>(c.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(c.width()) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            row[3 * std::size_t(x)] = Byte(p.r);
            row[3 * std::size_t(x) + 1] = Byte(p.g);
            row[3 * std::size_t(x) + 2] = Byte(p.b);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

unsigned Rgb565(Rgb p) {
    return unsigned(Byte(p.r)) >> 3 << 11 | unsigned(Byte(p.g)) >> 2 << 5 |
           unsigned(Byte(p.b)) >> 3;
}
Rgb From565(unsigned c) {
    return {double((c >> 11 & 31) * 255 / 31), double((c >> 5 & 63) * 255 / 63),
            double((c & 31) * 255 / 31)};
}
double Distance(Rgb a, Rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// DXT1 blocks in their four-colour form: the block's darkest and brightest
// pixels as the ends, each pixel the nearest of the four colours. Plain, and
// near enough for smooth scenes.
std::string Dxt1(const Canvas& c) {
    std::string out;
    for (int by = 0; by < c.height(); by += 4)
        for (int bx = 0; bx < c.width(); bx += 4) {
            Rgb block[16];
            for (int k = 0; k < 16; ++k)
                block[k] =
                    c.at(std::min(bx + k % 4, c.width() - 1), std::min(by + k / 4, c.height() - 1));
            const auto light = [](Rgb p) { return 0.3 * p.r + 0.59 * p.g + 0.11 * p.b; };
            const auto [lo, hi] = std::minmax_element(
                block, block + 16, [&](Rgb a, Rgb b) { return light(a) < light(b); });
            unsigned c0 = Rgb565(*hi), c1 = Rgb565(*lo);
            if (c0 < c1) std::swap(c0, c1);
            std::uint32_t indices = 0;
            if (c0 != c1) {
                const Rgb a = From565(c0), b = From565(c1);
                const Rgb palette[4] = {a, b, Mix(a, b, 1.0 / 3), Mix(a, b, 2.0 / 3)};
                for (int k = 0; k < 16; ++k) {
                    const auto nearest = std::min_element(palette, palette + 4, [&](Rgb p, Rgb q) {
                        return Distance(p, block[k]) < Distance(q, block[k]);
                    });
                    indices |= std::uint32_t(nearest - palette) << (2 * k);
                }
            }
            Le16(out, c0);
            Le16(out, c1);
            Le32(out, indices);
        }
    return out;
}

std::string Argb8(const Canvas& c) {
    std::string out;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            for (const double v : {p.b, p.g, p.r, 255.0}) out += static_cast<char>(Byte(v));
        }
    return out;
}

// Call of Duty 2's texture file with its one level only.
std::string Iwi(const Canvas& c, std::uint8_t format, const std::string& level) {
    constexpr std::uint8_t kOneLevel = 0x03;
    std::string out = "IWi";
    out += static_cast<char>(5);
    out += static_cast<char>(format);
    out += static_cast<char>(kOneLevel);
    Le16(out, static_cast<unsigned>(c.width()));
    Le16(out, static_cast<unsigned>(c.height()));
    Le16(out, 1);
    const auto size = static_cast<std::uint32_t>(28 + level.size());
    for (int k = 0; k < 4; ++k) Le32(out, size);
    return out + level;
}

bool Write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) return true;
    std::cerr << "make_levelshots: cannot write " << path << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_levelshots OUTDIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const Canvas ridge = Ridge(1024), canal = Canal(512);
    const bool written =
        Write(out / "levelshots/mp_zarn_harbor.tga", Tga(Harbor(256))) &&
        Write(out / "levelshots/mp_zarn_depot.jpg", Jpeg(Depot(512))) &&
        Write(out / "images/loadscreen_zarn_frozen_ridge.iwi", Iwi(ridge, 0x0B, Dxt1(ridge))) &&
        Write(out / "images/loadscreen_mp_zarn_canal.iwi", Iwi(canal, 0x01, Argb8(canal)));
    return written ? 0 : 1;
}
