// Helpers shared by the toolkit style tests: reading a path back as points.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/Path.h"

namespace kxtest {

// One subpath flattened into points (curves sampled finely).
struct Polyline {
    std::vector<gfx::Point> points;
    bool closed = false;
};

inline std::vector<Polyline> flatten(const gfx::Path& path) {
    std::vector<Polyline> out;
    gfx::Point current;
    for (const gfx::Path::Element& e : path.elements()) {
        switch (e.op) {
            case gfx::Path::Op::Move:
                out.push_back({});
                out.back().points.push_back(e.p[0]);
                current = e.p[0];
                break;
            case gfx::Path::Op::Line:
                if (out.empty()) out.push_back({{current}, false});
                out.back().points.push_back(e.p[0]);
                current = e.p[0];
                break;
            case gfx::Path::Op::Curve: {
                if (out.empty()) out.push_back({{current}, false});
                const gfx::Point p0 = current;
                for (int i = 1; i <= 64; ++i) {
                    double t = i / 64.0, u = 1 - t;
                    double x = u * u * u * p0.x + 3 * u * u * t * e.p[0].x + 3 * u * t * t * e.p[1].x + t * t * t * e.p[2].x;
                    double y = u * u * u * p0.y + 3 * u * u * t * e.p[0].y + 3 * u * t * t * e.p[1].y + t * t * t * e.p[2].y;
                    out.back().points.push_back({x, y});
                }
                current = e.p[2];
                break;
            }
            case gfx::Path::Op::Close:
                if (!out.empty()) {
                    out.back().closed = true;
                    current = out.back().points.front();
                }
                break;
        }
    }
    // A move with nothing after it draws nothing (the drawing context adds one
    // after every close); an empty closed subpath stays (a stroke paints it).
    std::vector<Polyline> kept;
    for (auto& l : out) {
        if (l.points.size() > 1 || l.closed) kept.push_back(std::move(l));
    }
    return kept;
}

inline double distanceToSegment(gfx::Point p, gfx::Point a, gfx::Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    double x = a.x + t * dx - p.x, y = a.y + t * dy - p.y;
    return std::sqrt(x * x + y * y);
}

// The index of the first segment of `line` (from segment `from` on) that
// passes within `tolerance` of the point; -1 when none does.
inline int segmentNear(const Polyline& line, gfx::Point p, size_t from = 0, double tolerance = 0.05) {
    std::vector<gfx::Point> pts = line.points;
    if (line.closed && !pts.empty()) pts.push_back(pts.front());
    if (pts.size() == 1) return (from == 0 && distanceToSegment(p, pts[0], pts[0]) <= tolerance) ? 0 : -1;
    for (size_t i = from; i + 1 < pts.size(); ++i) {
        if (distanceToSegment(p, pts[i], pts[i + 1]) <= tolerance) return static_cast<int>(i);
    }
    return -1;
}

// Whether the subpath passes through the points in this order.
inline ::testing::AssertionResult passesThrough(const Polyline& line, const std::vector<gfx::Point>& points,
                                                double tolerance = 0.05) {
    size_t from = 0;
    for (const gfx::Point& p : points) {
        int i = segmentNear(line, p, from, tolerance);
        if (i < 0) {
            return ::testing::AssertionFailure() << "the path does not pass through (" << p.x << ", " << p.y
                                                 << ") after segment " << from;
        }
        from = static_cast<size_t>(i);
    }
    return ::testing::AssertionSuccess();
}

// The box of the flattened points of every subpath.
inline gfx::Rect flatBounds(const std::vector<Polyline>& lines) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& l : lines) {
        for (const auto& p : l.points) {
            x0 = std::fmin(x0, p.x), y0 = std::fmin(y0, p.y);
            x1 = std::fmax(x1, p.x), y1 = std::fmax(y1, p.y);
        }
    }
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace kxtest
