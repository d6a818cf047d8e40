/*
 * Turns track descriptions into scene, road collision and lighting files for race tracks.
 * SpecsFromTitleData reads the track list into specs, Build lays a random centre line for one
 * spec, and FromCentreLine places walls, triggers, gates, start slots and the preview camera along
 * it; Files then writes that result as one scene and its road pieces. A caller with a centre line
 * of its own enters at FromCentreLine. Places along the track are sample indices, which wrap on a
 * loop and stop at the ends of an open road. SharedFiles stands apart: it writes the lighting
 * assets that the scenes name by address, from the same table Files reads.
 */
#include "tracks/TrackGenerator.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/json/Json.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/text/StringHash.h"
#include "physics/IndexedTriangleMeshBVH.h"
#include "tracks/TrackLighting.h"

namespace kiln {

using engine::Json;
using engine::Quaternion;
using engine::Vector3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Geometry is worked out in double and stored in float, so that rounding in
// long sums does not bend the track.
struct D3 {
    double x = 0.0, y = 0.0, z = 0.0;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(D3 a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back as zero rather than NaN. In the angle sums below, its dot product of 0
// would read as a 90 degree turn, so neighbouring samples must not coincide.
D3 Unit(D3 a) {
    const double l = Length(a);
    return l > 0.0 ? a * (1.0 / l) : D3{};
}
// Narrows to float at the very end, when a result is stored in the track.
Vector3 F(D3 a) { return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)}; }

// A seeded sequence of its own (splitmix64), so the generator's output never
// depends on a library's random engine.
class Random {
public:
    // The same seed repeats the same numbers only while the draws are made in the same order.
    // Adding, removing or reordering a call to Range changes the shape of each track generated
    // after that draw.
    explicit Random(std::uint64_t seed) : mState(seed) {}
    double Next() {  // [0, 1)
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeps the top 53 bits, as many as a double's mantissa holds, and divides by 2^53. The
        // largest result is therefore just below 1 and never rounds up to it.
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

private:
    std::uint64_t mState;
};

// A polyline resampled at equal arc steps.
std::vector<D3> Resample(const std::vector<D3>& dense, bool closed, int count, double& total) {
    // Arc length from the first point to each point. On a closed line the extra last entry holds
    // the distance once round.
    std::vector<double> at(dense.size() + 1, 0.0);
    const std::size_t segments = closed ? dense.size() : dense.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) at[i + 1] = at[i] + Length(dense[(i + 1) % dense.size()] - dense[i]);
    total = at[segments];
    const double step = total / (closed ? count : count - 1);
    std::vector<D3> out;
    std::size_t k = 0;
    for (int j = 0; j < count; ++j) {
        // Rounding can carry step * j slightly past the end of an open line; the limit keeps the
        // last sample on the end point. As s only grows, k never has to move back and the whole
        // pass is linear.
        const double s = std::min(step * j, total);
        while (k + 1 < segments && at[k + 1] < s) ++k;
        const double len = at[k + 1] - at[k];
        // Repeated input points make a segment of no length; t = 0 then takes its first point
        // instead of dividing by zero.
        const double t = len > 0.0 ? (s - at[k]) / len : 0.0;
        const D3 a = dense[k];
        const D3 b = dense[(k + 1) % dense.size()];
        out.push_back(a + (b - a) * t);
    }
    return out;
}

// Smallest radius of a sampled curve (from the turn between neighbours).
double MinRadius(const std::vector<D3>& p, bool closed) {
    double best = 1e18;
    const std::size_t n = p.size();
    for (std::size_t i = 1; i + 1 < n + (closed ? 1 : 0); ++i) {
        const D3 a = p[(i + n - 1) % n], b = p[i % n], c = p[(i + 1) % n];
        const D3 u = Unit(b - a), v = Unit(c - b);
        // Rounding can push the dot product of two unit vectors just past 1, where acos returns
        // NaN; hence the clamp.
        const double turn = std::acos(std::clamp(Dot(u, v), -1.0, 1.0));
        const double ds = 0.5 * (Length(b - a) + Length(c - b));
        if (turn > 1e-9) best = std::min(best, ds / turn);
    }
    return best;
}

// The centre line as the two generators hand it over: start and finish are indices into p, and
// spacing is the distance in metres from one sample to the next. On a closed line the last sample
// is followed by the first.
struct Line {
    std::vector<D3> p;  // samples
    bool closed = false;
    int start = 0;   // start line sample
    int finish = 0;  // finish line sample
    // Measured from the resampled line, so it differs a little from TrackGenerator::SampleSpacing,
    // because a whole number of steps has to fit the length.
    double spacing = 0.0;
};

// Metres of road before the start line and after the finish line of an open track. The run-up has
// to hold the start grid, whose last slot stands 50 m behind the line.
constexpr double kRunUp = 80.0;
constexpr double kRunOut = 160.0;

// Bends a circle with three waves round it, stretches it into an oval, scales it to the wanted
// length and softens the waves until the tightest bend is wide enough. It then turns the sample
// order so that index 0 is the start, adds heights and moves the start to the origin.
Line ClosedLine(const TrackSpec& spec, Random& random) {
    const double amp = 0.10 + 0.06 * static_cast<double>(spec.Level);
    double a[3], phase[3];
    for (int k = 0; k < 3; ++k) {
        // Higher waves bend more sharply, so they get less height: the divisors are 1, 1.5 and 2.
        a[k] = amp * random.Range(0.4, 1.0) / (1.0 + 0.5 * k);
        phase[k] = random.Range(0.0, 2.0 * kPi);
    }
    const double stretch = random.Range(1.0, 1.6);  // an oval rather than a circle
    constexpr int dense = 6000;
    std::vector<D3> curve;
    // Each pass draws the same shape with waves 15 percent lower; no random numbers are used here,
    // so the number of passes does not shift later draws. The scale < 0.05 exit ends the loop on
    // the 20th pass at the latest, with an almost plain oval, whatever its radius.
    for (double scale = 1.0;; scale *= 0.85) {
        curve.clear();
        for (int i = 0; i < dense; ++i) {
            const double t = 2.0 * kPi * i / dense;
            double r = 1.0;
            // Two, three and four waves round the loop. Whole numbers are needed so that the curve
            // meets itself at t = 2 pi; a single wave would mostly shift the circle rather than
            // shape it.
            for (int k = 0; k < 3; ++k) r += scale * a[k] * std::cos((k + 2) * t + phase[k]);
            curve.push_back({r * std::cos(t) * stretch, 0.0, r * std::sin(t)});
        }
        double total = 0.0;
        std::vector<D3> unit = Resample(curve, true, dense, total);
        // Scaling stretches length and radii alike, so the test can be made on the small curve.
        // With a length of 7.5 units and 3000 m wanted, r0 is 400, and a bend of 0.5 units becomes
        // 200 m.
        const double r0 = spec.Length / total;
        if (MinRadius(unit, true) * r0 >= spec.MinRadius || scale < 0.05) {
            for (D3& q : curve) q = q * r0;
            break;
        }
    }
    Line line;
    line.closed = true;
    double total = 0.0;
    const int count = static_cast<int>(std::lround(spec.Length / TrackGenerator::SampleSpacing));
    std::vector<D3> samples = Resample(curve, true, count, total);
    // Taken before the heights are added, so on a loop this is the distance in plan, not along the
    // slope.
    line.spacing = total / count;
    // The start on the straightest stretch: least turning over the 200 m around it.
    const int n = count;
    // Samples in 100 m. The window must not exceed n, or i + j + n below would turn negative;
    // Build's minimum length of 500 m sees to that.
    const int window = static_cast<int>(100.0 / line.spacing);
    double bestTurn = 1e18;
    int best = 0;
    for (int i = 0; i < n; ++i) {
        double turn = 0.0;
        for (int j = -window; j < window; ++j) {
            const D3 u = Unit(samples[(i + j + 1 + n) % n] - samples[(i + j + n) % n]);
            const D3 v = Unit(samples[(i + j + 2 + n) % n] - samples[(i + j + 1 + n) % n]);
            turn += std::acos(std::clamp(Dot(u, v), -1.0, 1.0));
        }
        // The small margin keeps the earliest of equally straight places, so that rounding noise
        // does not decide where the start goes.
        if (turn < bestTurn - 1e-12) bestTurn = turn, best = i;
    }
    // The chosen sample becomes index 0, which is why start and finish can both be 0 below.
    std::rotate(samples.begin(), samples.begin() + best, samples.end());
    // Rises: whole waves round the loop, so it closes in height too.
    double h[2], hp[2];
    // One and two waves per lap, each up to 0.6 times Hills high, so the road stays within 1.2
    // times Hills of its mean level.
    for (int k = 0; k < 2; ++k) h[k] = spec.Hills * random.Range(0.3, 0.6), hp[k] = random.Range(0.0, 2.0 * kPi);
    for (int i = 0; i < n; ++i) {
        const double s = 2.0 * kPi * i / n;
        for (int k = 0; k < 2; ++k) samples[i].y += h[k] * std::sin((k + 1) * s + hp[k]);
    }
    // Move the start line to the origin.
    const D3 origin = samples[0];
    // The origin is a copy on purpose: a reference to samples[0] would become zero in the first
    // pass and leave the other samples where they were.
    for (D3& q : samples) q = q - origin;
    line.p = std::move(samples);
    line.start = line.finish = 0;
    return line;
}

// Builds the road from its heading: a smooth random heading along the length is softened until
// bends and direction stay within limits, then summed up step by step into positions. Straight
// pieces are added before the start and after the finish, and the whole is resampled and moved so
// that the start line is the origin.
Line OpenLine(const TrackSpec& spec, Random& random) {
    const double L = spec.Length;
    constexpr int K = 5;
    double a[K], b[K];
    for (int k = 0; k < K; ++k) a[k] = random.Range(-1.0, 1.0) / (1.0 + k), b[k] = random.Range(0.0, 2.0 * kPi);
    // Heading 0 and no turning at both ends: each term rises and falls back.
    auto heading = [&](double u, double scale) {
        double theta = 0.0;
        // Subtracting the cosine at u from the one at 0 makes each term vanish at u = 0, and again
        // at u = L, where the wave has gone round a whole number of times.
        for (int k = 0; k < K; ++k) theta += scale * a[k] * (std::cos(b[k]) - std::cos(2.0 * kPi * (k + 1) * u / L + b[k]));
        return theta;
    };
    constexpr double du = 0.5;
    const int steps = static_cast<int>(L / du);
    double scale = 2.0;
    // The break comes before the scale is lowered, so the value that passed is the one used for
    // the road below.
    for (int tries = 0; tries < 200; ++tries, scale *= 0.95) {
        double maxTurn = 0.0, maxHeading = 0.0;
        for (int i = 0; i <= steps; ++i) {
            const double u = i * du;
            maxHeading = std::max(maxHeading, std::abs(heading(u, scale)));
            // Change of heading per metre is the curvature, the inverse of the radius: a minimum
            // radius of 150 m allows 1/150 = 0.0067 rad per metre, or 0.0033 rad in one half-metre
            // step.
            maxTurn = std::max(maxTurn, std::abs(heading(u + du, scale) - heading(u, scale)) / du);
        }
        // Below 80 degrees off the mean direction the road never comes back on itself.
        if (maxTurn <= 1.0 / spec.MinRadius && maxHeading <= 80.0 * kPi / 180.0) break;
    }
    double hs[3], hp[3];
    // Here hp is a second factor on the height, not a phase as in ClosedLine. A phase would lift
    // the ends of the hills off zero.
    for (int k = 0; k < 3; ++k) hs[k] = spec.Hills * random.Range(0.2, 0.5), hp[k] = random.Range(0.5, 1.0);
    std::vector<D3> dense;
    D3 p{0.0, 0.0, -kRunUp};
    // Ends half a metre short of the origin, because the next loop puts down the origin itself;
    // otherwise the point would be there twice.
    for (double s = 0.0; s < kRunUp; s += du) dense.push_back({0.0, 0.0, -kRunUp + s});
    p = {0.0, 0.0, 0.0};
    for (int i = 0; i <= steps; ++i) {
        const double u = i * du;
        double y = 0.0;
        // Half waves, zero at u = 0 and u = L, so the hills meet the level run-up and run-out
        // without a step.
        for (int k = 0; k < 3; ++k) y += hs[k] * hp[k] * std::sin(kPi * (k + 1) * u / L);
        dense.push_back({p.x, y, p.z});
        // The heading in the middle of the step follows a bend more closely than the heading at
        // its start. The point is stored before p moves on, so p ends one step beyond the road and
        // the run-out starts from dense.back() instead.
        const double theta = heading(u + 0.5 * du, scale);
        p = p + D3{std::sin(theta), 0.0, std::cos(theta)} * du;
    }
    const double endHeading = heading(L, scale);
    // The heading is back at zero here but for rounding, so the run-out points the same way as the
    // run-up.
    const D3 out{std::sin(endHeading), 0.0, std::cos(endHeading)};
    const D3 end = dense.back();
    for (double s = du; s <= kRunOut; s += du) dense.push_back(end + out * s);
    Line line;
    double total = 0.0;
    // One sample more than there are steps, as both ends of an open line carry one.
    const int count = static_cast<int>(std::lround((kRunUp + L + kRunOut) / TrackGenerator::SampleSpacing)) + 1;
    line.p = Resample(dense, false, count, total);
    line.spacing = total / (count - 1);
    // The nearest samples to the two lines. At a spacing of 4 m the start is sample 80 / 4 = 20,
    // and with L = 3000 the finish is sample 770.
    line.start = static_cast<int>(std::lround(kRunUp / line.spacing));
    line.finish = static_cast<int>(std::lround((kRunUp + L) / line.spacing));
    const D3 origin = line.p[static_cast<std::size_t>(line.start)];
    for (D3& q : line.p) q = q - origin;
    return line;
}

// Rounded for the scene file: millimetres, and 1e-6 for rotations.
// Divided by the exact power of ten, so the double is the decimal's nearest and prints short.
double Round(double v, double unit) {
    const double scale = std::nearbyint(1.0 / unit);
    const double r = std::nearbyint(v * scale) / scale;
    return r == 0.0 ? 0.0 : r;  // no "-0.0"
}
// Transforms take vectors as arrays; Rec below writes the x, y, z form used inside component
// fields.
Json Vec(Vector3 v, double unit = 1e-4) { return Json::array({Round(v.x, unit), Round(v.y, unit), Round(v.z, unit)}); }
Json Rec(Vector3 v, double unit = 1e-4) {
    return Json{{"x", Round(v.x, unit)}, {"y", Round(v.y, unit)}, {"z", Round(v.z, unit)}};
}
Json Quat(Quaternion q) {
    return Json::array({Round(q.x, 1e-6), Round(q.y, 1e-6), Round(q.z, 1e-6), Round(q.w, 1e-6)});
}

// The scale is written only when it differs from one, which keeps unscaled objects short.
Json TransformOf(Vector3 position, Quaternion rotation, Vector3 scale = Vector3::One()) {
    Json t{{"position", Vec(position)}, {"rotation", Quat(rotation)}};
    if (!(scale == Vector3::One())) t["scale"] = Vec(scale);
    return t;
}

// The box's size goes into the transform's scale, and the shape itself carries no size. An empty
// tag and a false trigger are left out instead of being written. Extra components follow the shape
// in the order given.
Json BoxObject(const GeneratedBox& box, bool trigger, Json extraComponents = Json::array()) {
    Json components = Json::array();
    Json shape{{"type", "BoxShape"}};
    if (trigger) shape["fields"] = Json{{"Trigger", true}};
    components.push_back(shape);
    for (auto& c : extraComponents) components.push_back(c);
    Json object{{"name", box.Name}};
    if (!box.Tag.empty()) object["tag"] = box.Tag;
    object["transform"] = TransformOf(box.Center, box.Rotation, box.Size);
    object["components"] = components;
    return object;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Indented JSON whose small objects and arrays stay on one line: readable in
// a diff and a third of the fully indented size.
void WriteJson(const Json& value, int indent, std::string& out) {
    const std::string flat = value.dump();
    if (!value.is_structured() || flat.size() + static_cast<std::size_t>(indent) <= 110) {
        out += flat;
        return;
    }
    const std::string pad(static_cast<std::size_t>(indent + 1), ' ');
    const bool object = value.is_object();
    out += object ? "{\n" : "[\n";
    std::size_t i = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++i) {
        out += pad;
        // Dumping the key as a JSON string adds the quotes and escapes what needs escaping.
        if (object) out += Json(it.key()).dump() + ": ";
        WriteJson(*it, indent + 1, out);
        out += i + 1 < value.size() ? ",\n" : "\n";
    }
    out += std::string(static_cast<std::size_t>(indent), ' ') + (object ? "}" : "]");
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127;
    // hence the cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// TrackData is JSON inside a JSON string, so it is parsed a second time. Any record that is read
// and does not fit throws std::invalid_argument and ends the whole call; no partial list is
// returned.
std::vector<TrackSpec> TrackGenerator::SpecsFromTitleData(const std::string& titleDataJson) {
    const Json root = engine::ParseJson(titleDataJson);
    if (!root.is_object() || !root.contains("TrackData") || !root["TrackData"].is_string()) {
        throw std::invalid_argument("title data: no \"TrackData\" text");
    }
    const Json tracks = engine::ParseJson(root["TrackData"].get<std::string>());
    if (!tracks.is_object()) throw std::invalid_argument("title data: \"TrackData\" is not an object");
    std::vector<TrackSpec> specs;
    std::set<std::string> seen;
    for (const auto& [id, record] : tracks.items()) {
        auto text = [&](const char* key) {
            if (!record.contains(key) || !record[key].is_string() || record[key].get<std::string>().empty()) {
                throw std::invalid_argument("title data: track " + id + " has no " + key);
            }
            return record[key].get<std::string>();
        };
        auto number = [&](const Json& value, const std::string& what) {
            if (!value.is_number()) throw std::invalid_argument("title data: track " + id + ": " + what + " is not a number");
            return value.get<double>();
        };
        TrackSpec spec;
        spec.RaceType = text("RaceType");
        spec.SceneName = text("SceneName");
        // Both names become parts of the file paths in Files, where a slash would add a folder and
        // a dot could change the extension.
        for (const std::string& part : {spec.RaceType, spec.SceneName}) {
            if (part.find_first_of("/\\.") != std::string::npos) {
                throw std::invalid_argument("title data: track " + id + ": \"" + part + "\" cannot name a scene file");
            }
        }
        // Several records may name the same scene. The first one met sets the spec; later ones are
        // skipped before their tier and times are looked at.
        if (!seen.insert(spec.RaceType + "/" + spec.SceneName).second) continue;
        // The difficulty word may stand in the tier or in the scene name. The hardest word found
        // wins, so a medium tier with "Hard" in the scene name is Hard, and no word at all means
        // Easy.
        const std::string tier = Lower(text("TierId") + " " + spec.SceneName);
        spec.Level = tier.find("expert") != std::string::npos   ? TrackSpec::Difficulty::Expert
                     : tier.find("hard") != std::string::npos   ? TrackSpec::Difficulty::Hard
                     : tier.find("medium") != std::string::npos ? TrackSpec::Difficulty::Medium
                                                                : TrackSpec::Difficulty::Easy;
        if (!record.contains("MedalTimes") || !record["MedalTimes"].is_array() || record["MedalTimes"].empty()) {
            throw std::invalid_argument("title data: track " + id + " has no MedalTimes");
        }
        // Times arrive in milliseconds. A missing QualifyingTime becomes a null value here, which
        // number() then refuses. The last medal time counts as gold.
        const double qualifying = number(record.value("QualifyingTime", Json()), "QualifyingTime") / 1000.0;
        const double gold = number(record["MedalTimes"].back(), "the last medal time") / 1000.0;
        if (!(gold > 10.0 && qualifying > gold)) {
            throw std::invalid_argument("title data: track " + id + ": the medal times must lie below the qualifying time");
        }
        const std::string region = Lower(record.value("RegionId", std::string()));
        const int level = static_cast<int>(spec.Level);
        // The scripted driver should finish between the gold and the qualifying
        // time: its pace with the reference car (m/s over the whole run, the
        // standing start included) is about 60 on every kind of these tracks,
        // measured by the drive test (tests/tracks/TrackDriveTest.cpp).
        constexpr double kPace = 60.0;
        // Halfway between the two times: gold 60 s and qualifying 90 s give 75 s, hence 60 * 75 =
        // 4500 m below. A target above about 333 s gives more than 20000 m, which Build refuses.
        const double target = gold + 0.5 * (qualifying - gold);
        // These kinds are open roads from one place to another; the others are loops.
        spec.Closed = !(region == "alpine" || spec.Level == TrackSpec::Difficulty::Expert || spec.RaceType == "Daily");
        // Each level narrows the road and tightens the bends: level 2 gives 15 m of width, a 110 m
        // radius and, outside alpine and daily tracks, 4 m hills.
        spec.Width = 18.0f - 1.5f * static_cast<float>(level);
        spec.MinRadius = 190.0f - 40.0f * static_cast<float>(level);
        spec.Hills = region == "alpine" ? 14.0f : (spec.RaceType == "Daily" ? 6.0f : 2.0f * static_cast<float>(level));
        // The names must match rows of kLightings below, or Files throws.
        spec.Lighting = region == "alpine" ? "Alpine" : (spec.RaceType == "Daily" ? "Dusk" : "Day");
        spec.Length = static_cast<float>(std::round(kPace * target / 10.0) * 10.0);
        // The seed comes from the names alone, so a track keeps its random draws when other
        // records are added or reordered.
        spec.Seed = static_cast<std::uint32_t>(engine::StringHash(spec.RaceType + "/" + spec.SceneName));
        spec.GoldTime = static_cast<float>(gold);
        spec.QualifyingTime = static_cast<float>(qualifying);
        specs.push_back(spec);
    }
    if (specs.empty()) throw std::invalid_argument("title data: \"TrackData\" names no track");
    return specs;
}

// Checks the spec, generates the line and passes it on through the same door as a line made
// elsewhere. The conditions are written as negations so that NaN fails them too.
GeneratedTrack TrackGenerator::Build(const TrackSpec& spec) {
    if (!(spec.Length >= 500.0f && spec.Length <= 20000.0f)) throw std::invalid_argument("track length outside 500..20000 m");
    if (!(spec.Width >= 8.0f && spec.Width <= 40.0f)) throw std::invalid_argument("track width outside 8..40 m");
    if (!(spec.MinRadius >= 30.0f)) throw std::invalid_argument("track bends tighter than 30 m");
    // The seed fills the low 32 bits beside a fixed upper half, so different seeds always start
    // different sequences.
    Random random(0x6B696C6E00000000ull ^ spec.Seed);
    const Line generated = spec.Closed ? ClosedLine(spec, random) : OpenLine(spec, random);
    CentreLine centre;
    for (const D3& q : generated.p) centre.Points.push_back({q.x, q.y, q.z});
    centre.Closed = generated.closed;
    centre.Start = generated.start;
    centre.Finish = generated.finish;
    centre.Spacing = generated.spacing;
    return FromCentreLine(spec, centre);
}

// Works out a direction frame for each sample, then places everything by sample index. Start and
// Finish must be valid indices and Spacing must be positive and match the points, since these are
// used unchecked. Nothing here is random.
GeneratedTrack TrackGenerator::FromCentreLine(const TrackSpec& spec, const CentreLine& centre) {
    if (centre.Points.size() < 3) throw std::invalid_argument("a centre line needs at least three samples");
    if (!centre.Up.empty() && centre.Up.size() != centre.Points.size()) {
        throw std::invalid_argument("a centre line needs one up direction per sample");
    }
    Line line;
    for (const auto& q : centre.Points) line.p.push_back({q[0], q[1], q[2]});
    // Files goes by Spec.Closed, not by this value, so a caller with its own centre line must keep
    // the two equal.
    line.closed = centre.Closed;
    line.start = centre.Start;
    line.finish = centre.Finish;
    line.spacing = centre.Spacing;
    const int n = static_cast<int>(line.p.size());

    GeneratedTrack track;
    track.Spec = spec;
    track.StartIndex = line.start;
    track.FinishIndex = line.finish;
    const double halfWidth = spec.Width * 0.5;
    // The walls' outer faces lie 0.6 m beyond the road's edge, so the surface reaches 0.9 m past
    // them and leaves no gap at their feet.
    track.RoadHalfWidth = static_cast<float>(halfWidth + 1.5);

    std::vector<D3> fwd(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n)), up(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Direction is taken from the neighbour before to the neighbour after. At the ends of an
        // open line the sample itself stands in for the missing one.
        const D3 a = line.p[static_cast<std::size_t>(line.closed ? (i + n - 1) % n : std::max(i - 1, 0))];
        const D3 b = line.p[static_cast<std::size_t>(line.closed ? (i + 1) % n : std::min(i + 1, n - 1))];
        const D3 f = Unit(b - a);
        D3 u;
        if (centre.Up.empty()) {
            // World up with its part along the road taken away, so that it is square to the
            // direction on slopes. A vertical road would leave nothing here.
            u = Unit(D3{0.0, 1.0, 0.0} - f * f.y);
        } else {
            const auto& g = centre.Up[static_cast<std::size_t>(i)];
            const D3 given{g[0], g[1], g[2]};
            // A given up direction, such as that of a banked road, is squared to the line in the
            // same way and need not have unit length.
            u = Unit(given - f * Dot(given, f));
        }
        fwd[i] = f;
        up[i] = u;
        // With up = (0, 1, 0) and forward = (0, 0, 1) this gives (1, 0, 0). Swapping the operands
        // would swap the left and right walls.
        right[i] = Cross(u, f);  // left-handed: up x forward = right
        track.Centre.push_back(F(line.p[i]));
        track.Forward.push_back(F(f));
        track.Right.push_back(F(right[i]));
    }
    auto pose = [&](int i) { return Quaternion::LookRotation(F(fwd[i]), F(up[i])); };
    // The second modulo is for negative indices: with n = 100, -3 becomes 97 on a loop and 0 on an
    // open road.
    auto wrap = [&](int i) { return line.closed ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); };
    // Metres count from the start line, not from sample 0, which on an open road lies at the
    // beginning of the run-up.
    auto at = [&](double metres) { return wrap(line.start + static_cast<int>(std::lround(metres / line.spacing))); };
    // An open track counts from start to finish without run-up and run-out: samples 20 to 770 at 4
    // m make 3000 m. Files divides by the same number of steps to get the spacing back.
    const double L = line.closed ? line.spacing * n : line.spacing * (line.finish - line.start);
    track.CentreLineLength = static_cast<float>(L);

    // Walls: boxes along each edge, as long as the edge stays within 4 cm of
    // the box's line, at most 30 m.
    constexpr double wallThickness = 0.6, wallHeight = 1.2;
    for (int side = -1; side <= 1; side += 2) {
        // The middle line of the wall, half its thickness outside the road, so the inner face
        // stands on the edge. The wrap lets index n mean the first sample, which closes the loop.
        auto edge = [&](int i) { return line.p[wrap(i)] + right[wrap(i)] * (side * (halfWidth + wallThickness * 0.5)); };
        const int last = line.closed ? n : n - 1;
        int i = 0;
        int count = 0;
        while (i < last) {
            int j = i + 1;
            // Each box starts one step long and grows a sample at a time. An arc strays from its
            // chord by about chord^2 / (8 * radius), so at a 1000 m radius the 4 cm limit is
            // reached near 18 m.
            while (j + 1 <= last && (j + 1 - i) * line.spacing <= 30.0) {
                const D3 a = edge(i), b = edge(j + 1);
                const D3 dir = Unit(b - a);
                bool straight = true;
                for (int k = i + 1; k <= j; ++k) {
                    const D3 d = edge(k) - a;
                    // Taking away the part along the chord leaves the sideways distance.
                    if (Length(d - dir * Dot(d, dir)) > 0.04) straight = false;
                }
                if (!straight) break;
                ++j;
            }
            const D3 a = edge(i), b = edge(j);
            const D3 mid = (a + b) * 0.5;
            const D3 u = Unit(up[wrap(i)] + up[wrap(j)]);
            GeneratedBox box;
            box.Name = (side < 0 ? "WallLeft" : "WallRight") + std::to_string(++count);
            box.Center = F(mid + u * (wallHeight * 0.5));
            box.Rotation = Quaternion::LookRotation(F(Unit(b - a)), F(u));
            // The extra 0.3 m lets each box reach 0.15 m past both ends, which covers the wedge
            // that would open between two boxes at an angle.
            box.Size = {static_cast<float>(wallThickness), static_cast<float>(wallHeight),
                        static_cast<float>(Length(b - a) + 0.3)};
            track.Walls.push_back(box);
            // The next box begins at the sample where this one ended, so the row has no holes.
            i = j;
        }
    }
    if (!line.closed) {
        // Closes both ends of an open road. The boxes are 1 m deep and shifted half a metre
        // outwards, so their inner faces stand at the end samples; the width takes in both side
        // walls.
        for (int end : {0, n - 1}) {
            GeneratedBox box;
            box.Name = end == 0 ? "WallStart" : "WallEnd";
            box.Center = F(line.p[end] + up[end] * (wallHeight * 0.5) + fwd[end] * (end == 0 ? -0.5 : 0.5));
            box.Rotation = pose(end);
            box.Size = {static_cast<float>(spec.Width + 2.0 * wallThickness), static_cast<float>(wallHeight), 1.0f};
            track.Walls.push_back(box);
        }
    }

    // Triggers across the road: checkpoints at each quarter, the finish line.
    auto gateBox = [&](const std::string& name, const std::string& tag, int i, double depth) {
        GeneratedBox box;
        box.Name = name;
        box.Tag = tag;
        // Eight metres high and centred 3 m up, a trigger reaches from 1 m below the road to 7 m
        // above it. The extra 2 m of width carry it into the walls on both sides, leaving no way
        // round.
        box.Center = F(line.p[i] + up[i] * 3.0);
        box.Rotation = pose(i);
        box.Size = {static_cast<float>(spec.Width + 2.0), 8.0f, static_cast<float>(depth)};
        return box;
    };
    for (int k = 1; k <= 3; ++k) {
        track.Checkpoints.push_back(gateBox("Checkpoint" + std::to_string(k), "Checkpoint", at(L * k / 4.0), 3.0));
    }
    track.Finish = gateBox("FinishLine", "FinishLine", line.finish, 3.0);

    // A boost gate on the straightest stretch of the first quarter; a drift
    // zone round the tightest bend of the last third, with its charged gate after it.
    auto turnAround = [&](int i, int window) {
        double turn = 0.0;
        for (int j = -window; j < window; ++j) turn += std::acos(std::clamp(Dot(fwd[wrap(i + j)], fwd[wrap(i + j + 1)]), -1.0, 1.0));
        return turn;
    };
    int boost = at(0.12 * L);
    double least = 1e18;
    // Searches from 8 to 22 percent of the length, which keeps the gate clear of the start and
    // ahead of the first checkpoint at 25 percent.
    for (double s = 0.08 * L; s <= 0.22 * L; s += line.spacing) {
        const double t = turnAround(at(s), 10);
        if (t < least - 1e-12) least = t, boost = at(s);
    }
    int bend = at(0.6 * L);
    double most = -1.0;
    // The narrower window of 5 samples picks out a sharp bend rather than a long gentle one.
    // Stopping at 85 percent leaves room for the gate 60 m after the bend before the finish, as
    // long as the track is at least 400 m long.
    for (double s = 0.55 * L; s <= 0.85 * L; s += line.spacing) {
        const double t = turnAround(at(s), 5);
        if (t > most + 1e-12) most = t, bend = at(s);
    }
    const int bendSteps = static_cast<int>(std::lround(60.0 / line.spacing));
    // Files reads the gates by position, so the order boost gate, drift zone, charged gate has to
    // stay.
    track.Gates.push_back(gateBox("BoostGate", "SpeedBoost", boost, 2.0));
    track.Gates.push_back(gateBox("DriftZone", "DriftZoneStart", wrap(bend - bendSteps), 2.0));
    track.Gates.push_back(gateBox("ChargedBoostGate", "SpeedBoostCharged", wrap(bend + bendSteps), 2.0));

    // Six start slots, two abreast and staggered, behind the start line.
    for (int k = 0; k < 6; ++k) {
        // The slots stand 10, 18, 26, 34, 42 and 50 m behind the line. On a loop they wrap to the
        // end of the lap; an open line with less road than that before its start would put several
        // on sample 0.
        const int i = wrap(line.start - static_cast<int>(std::lround((10.0 + 8.0 * k) / line.spacing)));
        GeneratedBox slot;
        slot.Name = "Slot" + std::to_string(k + 1);
        slot.Center = F(line.p[i] + right[i] * (k % 2 == 0 ? -3.0 : 3.0));
        slot.Rotation = pose(i);
        slot.Size = {1.8f, 1.2f, 4.2f};
        track.StartSlots.push_back(slot);
    }
    {
        const int i = wrap(line.start - static_cast<int>(std::lround(10.0 / line.spacing)));
        // The camera is 40 m behind the start line and 9 m up, aimed at a point 20 m past the
        // line, so on level road it looks down by about 8.5 degrees.
        const D3 eye = line.p[i] - fwd[i] * 30.0 + up[i] * 9.0;
        const D3 look = line.p[line.start] + fwd[line.start] * 20.0;
        track.PreviewCameraPosition = F(eye);
        track.PreviewCameraRotation = Quaternion::LookRotation(F(Unit(look - eye)), Vector3::Up());
    }
    return track;
}

namespace {

// The lighting set-up a track names, by its lighting kind.
struct LightingKind {
    const char* Name;
    engine::Color Sun;
    float SunIntensity;
    Vector3 SunEuler;
    engine::Color Sky, Equator, Ground;
    float ReflectionIntensity;
    bool DrivingLightsAlwaysOn;
};
// Files takes the row named by the spec for the scene, and SharedFiles writes assets for each row.
// The Tunnel row must keep its name, as Files refers to it by that text.
constexpr LightingKind kLightings[] = {
    {"Day", {1.0f, 0.96f, 0.88f, 1.0f}, 1.2f, {50.0f, -30.0f, 0.0f}, {0.55f, 0.65f, 0.85f, 1.0f},
     {0.5f, 0.52f, 0.55f, 1.0f}, {0.3f, 0.28f, 0.25f, 1.0f}, 1.0f, false},
    {"Dusk", {1.0f, 0.6f, 0.4f, 1.0f}, 0.8f, {12.0f, 120.0f, 0.0f}, {0.45f, 0.35f, 0.5f, 1.0f},
     {0.35f, 0.3f, 0.32f, 1.0f}, {0.15f, 0.12f, 0.12f, 1.0f}, 0.7f, true},
    {"Alpine", {0.95f, 0.97f, 1.0f, 1.0f}, 1.4f, {35.0f, 60.0f, 0.0f}, {0.6f, 0.72f, 0.95f, 1.0f},
     {0.6f, 0.65f, 0.72f, 1.0f}, {0.7f, 0.72f, 0.75f, 1.0f}, 1.2f, false},
    // Inside tunnels: dark, lit by the tunnel lamps.
    {"Tunnel", {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, {90.0f, 0.0f, 0.0f}, {0.12f, 0.11f, 0.1f, 1.0f},
     {0.15f, 0.13f, 0.1f, 1.0f}, {0.08f, 0.07f, 0.06f, 1.0f}, 0.3f, true},
};

// An unknown name throws instead of falling back to another row, so a misspelt lighting name in a
// spec stops Files before it returns anything.
const LightingKind& LightingOf(const std::string& name) {
    for (const LightingKind& kind : kLightings) {
        if (name == kind.Name) return kind;
    }
    throw std::invalid_argument("unknown lighting \"" + name + "\"");
}

Json ColorJson(engine::Color c) {
    return Json{{"r", Round(c.r, 1e-4)}, {"g", Round(c.g, 1e-4)}, {"b", Round(c.b, 1e-4)}, {"a", Round(c.a, 1e-4)}};
}

}  // namespace

// Builds the road pieces first, then the scene that refers to them, and returns the scene first
// with the road files after it. Objects refer to each other by id and to files by address without
// extension, so both sides of each pair must change together. It needs the three gates that
// FromCentreLine makes.
std::vector<GeneratedFile> TrackGenerator::Files(const GeneratedTrack& track) {
    const TrackSpec& spec = track.Spec;
    const int n = static_cast<int>(track.Centre.size());
    const bool closed = spec.Closed;
    const std::string dataAddress = std::string(DataFolder) + "/" + spec.RaceType + "/" + spec.SceneName;

    // The road: three vertices across each section, out beyond the walls, in
    // pieces of RoadPieceSections sections, each a shape with its own
    // hierarchy, so that the shape hierarchy over the track splits well (one
    // shape as large as the track lands in every query).
    std::vector<GeneratedFile> roadFiles;
    Json roadPieces = Json::array();
    // A loop has one section more than an open line with the same samples, joining the last sample
    // to the first.
    const int sections = closed ? n : n - 1;
    for (int first = 0, piece = 1; first < sections; first += RoadPieceSections, ++piece) {
        const int last = std::min(first + RoadPieceSections, sections);  // sections first..last-1
        std::vector<Vector3> vertices;
        // The last row is included, so neighbouring pieces share a row of positions and leave no
        // crack. On a loop the final row has index n, which the modulo turns into sample 0.
        for (int i = first; i <= last; ++i) {
            const Vector3 p = track.Centre[i % n];
            const Vector3 r = track.Right[i % n] * track.RoadHalfWidth;
            vertices.push_back(p - r);
            vertices.push_back(p);
            vertices.push_back(p + r);
        }
        std::vector<int> triangles;
        for (int i = 0; i < last - first; ++i) {
            for (int k = 0; k < 2; ++k) {
                // Row i starts at vertex 3 * i, and k picks the left or right strip. For the first
                // section and k = 0 the corners are a = 0, b = 1, d = 3 and c = 4, giving the
                // triangles 0, 3, 4 and 0, 4, 1.
                const int a = i * 3 + k;
                const int b = a + 1;
                const int d = a + 3;
                const int c = d + 1;
                triangles.insert(triangles.end(), {a, d, c, a, c, b});  // forward then right: the normal is up
            }
        }
        IndexedTriangleMeshBVHBuilder builder;
        builder.MaxAllowedDepth = 24.0f;
        const std::unique_ptr<IndexedTriangleMeshBVH> bvh = builder.Create(vertices, triangles);
        // The builder reports trouble through Error, so it has to be read before the result is
        // saved.
        if (!builder.Error.empty()) throw std::logic_error("road hierarchy of " + spec.SceneName + ": " + builder.Error);
        char name[16];
        // The same name serves as object name, file name and asset address. The buffer holds any
        // int after the prefix.
        std::snprintf(name, sizeof name, "Road%02d", piece);
        roadFiles.push_back({dataAddress + "/" + name + ".bytes", bvh->Save()});
        roadPieces.push_back(Json{{"name", name},
                                  {"components", Json::array({Json{{"type", "BvhTriangleMeshShape"},
                                                                   {"fields", Json{{"_surfaceType", 0},
                                                                                   {"_triangleMeshData", Json{{"asset", dataAddress + "/" + name}}}}}}})}});
    }

    // The navigation spline: every sixth sample, handles along the line.
    Json points = Json::array();
    constexpr int every = 6;
    std::vector<int> picks;
    for (int i = 0; i < n; i += every) picks.push_back(i);
    // The last sample is rarely a multiple of six, so an open road adds it to carry the spline to
    // its end.
    if (!closed && picks.back() != n - 1) picks.push_back(n - 1);
    for (std::size_t k = 0; k < picks.size(); ++k) {
        const int i = picks[k];
        // Counts samples to the neighbouring picks. On a loop with n = 100 the last pick is 96, so
        // it and pick 0 both see a gap of 4 across the seam. At the ends of an open road the gap
        // is 0 and the outer handle falls on the point.
        const double before = k > 0 ? (i - picks[k - 1]) : (closed ? n - picks.back() : 0);
        const double after = k + 1 < picks.size() ? (picks[k + 1] - i) : (closed ? n - i : 0);
        const float spacing = track.CentreLineLength / static_cast<float>(closed ? n : track.FinishIndex - track.StartIndex);
        const Vector3 p = track.Centre[i];
        const Vector3 f = track.Forward[i];
        // The track does not store its up directions; forward cross right gives them back,
        // including any banking.
        const Vector3 up = engine::Vector3::Cross(f, track.Right[i]);
        points.push_back(Json{{"type", 0},
                              {"position", Rec(p)},
                              {"color", ColorJson(engine::Color::White())},
                              {"normal", Rec(up, 1e-6)},
                              {"size", spec.Width},
                              {"tangent", Rec(p - f * static_cast<float>(before * spacing / 3.0))},
                              {"tangent2", Rec(p + f * static_cast<float>(after * spacing / 3.0))}});
    }

    // The reset volume: everything with 60 m round it, 100 m above.
    engine::Bounds reset(track.Centre.front(), Vector3::Zero());
    for (const Vector3& p : track.Centre) reset.Encapsulate(p);
    // Also reaches 30 m below the lowest sample. The 60 m at the sides are more than the road's
    // half width, which the box round the centre line alone leaves out.
    reset.SetMinMax(reset.Min() - Vector3(60.0f, 30.0f, 60.0f), reset.Max() + Vector3(60.0f, 100.0f, 60.0f));

    // Filled while the objects are made, so the Track component lists checkpoints and slots in the
    // same order as the scene.
    Json checkpointRefs = Json::array(), slotRefs = Json::array();
    Json trackRoot{{"name", "TrackRoot"}, {"id", "track"}};
    Json children = Json::array();
    children.push_back(Json{{"name", "NavigationSpline"},
                            {"id", "spline"},
                            {"components", Json::array({Json{{"type", "Spline"},
                                                             {"fields", Json{{"_space", 0}, {"_points", points}, {"_closed", closed}}}}})}});
    children.push_back(Json{{"name", "Road"}, {"children", roadPieces}});
    Json walls = Json::array();
    for (const GeneratedBox& box : track.Walls) walls.push_back(BoxObject(box, false));
    children.push_back(Json{{"name", "Walls"}, {"children", walls}});
    Json checkpoints = Json::array();
    for (std::size_t k = 0; k < track.Checkpoints.size(); ++k) {
        Json object = BoxObject(track.Checkpoints[k], true);
        object["id"] = "checkpoint" + std::to_string(k + 1);
        checkpointRefs.push_back(Json{{"ref", object["id"]}});
        checkpoints.push_back(object);
    }
    children.push_back(Json{{"name", "Checkpoints"}, {"children", checkpoints}});
    // The finish line has no id and is not among the checkpoint references; it stands out by its
    // own tag.
    children.push_back(BoxObject(track.Finish, true));
    Json gates = Json::array();
    gates.push_back(BoxObject(track.Gates[0], true));
    // The drift zone points to the charged gate's component, whose id sits on the component and
    // not on its object. The reference comes earlier in the scene than the component itself.
    gates.push_back(BoxObject(track.Gates[1], true,
                              Json::array({Json{{"type", "ChargedGateRef"}, {"fields", Json{{"Gate", Json{{"ref", "chargedgate"}}}}}}})));
    Json charged = BoxObject(track.Gates[2], true,
                             Json::array({Json{{"type", "ChargedGate"},
                                               {"id", "chargedgate"},
                                               {"fields", Json{{"ChargeType", 0},
                                                               {"MaxChargeValue", 2.0},
                                                               {"MinChargeBoostKPH", 10.0},
                                                               {"FullChargeBoostKPH", 40.0}}}}}));
    gates.push_back(charged);
    children.push_back(Json{{"name", "Gates"}, {"children", gates}});
    Json slots = Json::array();
    for (std::size_t k = 0; k < track.StartSlots.size(); ++k) {
        const GeneratedBox& slot = track.StartSlots[k];
        const std::string id = "slot" + std::to_string(k + 1);
        slotRefs.push_back(Json{{"ref", id}});
        // Slots carry position and rotation only; the size kept in the track is not written.
        slots.push_back(Json{{"name", slot.Name}, {"id", id}, {"transform", TransformOf(slot.Center, slot.Rotation)}});
    }
    children.push_back(Json{{"name", "StartGrid"}, {"children", slots}});
    children.push_back(Json{{"name", "PreviewCamera"},
                            {"id", "preview"},
                            {"transform", TransformOf(track.PreviewCameraPosition, track.PreviewCameraRotation)}});

    const LightingKind& lighting = LightingOf(spec.Lighting);
    const std::string lightingFolder = std::string(DataFolder) + "/Lighting/";
    Json lights = Json::array();
    lights.push_back(Json{{"name", "Sun"},
                          {"id", "sun"},
                          {"transform", TransformOf(Vector3::Zero(), Quaternion::Euler(lighting.SunEuler))},
                          {"components", Json::array({Json{{"type", "Light"},
                                                           {"fields", Json{{"type", 1},
                                                                           {"color", ColorJson(lighting.Sun)},
                                                                           {"intensity", lighting.SunIntensity}}}}})}});
    lights.push_back(Json{{"name", "Global Volume"},
                          {"id", "globalvolume"},
                          {"components", Json::array({Json{{"type", "Volume"},
                                                           {"fields", Json{{"isGlobal", true}, {"weight", 1.0}, {"profile", spec.Lighting}}}}})}});
    // Also global but at weight 0, so the tunnel profile is present without taking part at first.
    lights.push_back(Json{{"name", "Tunnel Volume"},
                          {"id", "tunnelvolume"},
                          {"components", Json::array({Json{{"type", "Volume"},
                                                           {"fields", Json{{"isGlobal", true}, {"weight", 0.0}, {"profile", "Tunnel"}}}}})}});
    // The two set-ups and the driving light flag appear again in the TrackLighting component
    // below, and both places take them from the same values.
    lights.push_back(Json{{"name", "Environment"},
                          {"components", Json::array({Json{{"type", "EnvironmentLightingSetup"},
                                                           {"fields", Json{{"SunSource", Json{{"ref", "sun"}}},
                                                                           {"DrivingLightsAlwaysOn", lighting.DrivingLightsAlwaysOn},
                                                                           {"AmbientLightingSetup", Json{{"asset", lightingFolder + spec.Lighting}}},
                                                                           {"TunnelAmbientLightingSetup", Json{{"asset", lightingFolder + "Tunnel"}}}}}}})}});
    children.push_back(Json{{"name", "Lighting"}, {"children", lights}});

    // Comes after the children because it needs the finished lists of slot and checkpoint
    // references.
    trackRoot["components"] = Json::array(
        {Json{{"type", "Track"},
              {"fields", Json{{"NavigationSpline", Json{{"ref", "spline"}}},
                              {"TrackPreviewCamera", Json{{"ref", "preview"}}},
                              {"StartGrid", slotRefs},
                              {"ResetVolume", Json{{"center", Rec(reset.center)}, {"extents", Rec(reset.extents)}}},
                              {"CheckpointTriggers", checkpointRefs}}}},
         Json{{"type", "CollisionSystemOverride"}, {"fields", Json{{"CollisionSystem", 1}}}},
         // As the track builder leaves it: initialised with the environment's set-ups and volumes.
         Json{{"type", "TrackLighting"},
              {"fields", Json{{"mAmbientLightingSetup", Json{{"asset", lightingFolder + spec.Lighting}}},
                              {"mTunnelAmbientLightingSetup", Json{{"asset", lightingFolder + "Tunnel"}}},
                              {"mDrivingLightsAlwaysOn", lighting.DrivingLightsAlwaysOn},
                              {"_GlobalVolume", Json{{"ref", "globalvolume"}}},
                              {"_TunnelVolume", Json{{"ref", "tunnelvolume"}}}}}}});
    // Assignment copies the list, so a child added to it after this point would be missing from
    // the scene.
    trackRoot["children"] = children;

    Json scene{{"version", 1}, {"roots", Json::array({trackRoot})}};
    std::vector<GeneratedFile> files;
    files.push_back({std::string(SceneFolder) + "/" + spec.RaceType + "/" + spec.SceneName + ".scene.json",
                     [&] {
                         std::string text;
                         WriteJson(scene, 0, text);
                         return Bytes(text + "\n");
                     }()});
    for (GeneratedFile& file : roadFiles) files.push_back(std::move(file));
    return files;
}

// These files do not depend on any track. For each row of kLightings there is a set-up, found by
// Files under the Lighting folder and the row's name, and a reflection cubemap with empty fields
// that the set-up refers to. The sun's values are not written here; they go into each scene.
std::vector<GeneratedFile> TrackGenerator::SharedFiles() {
    std::vector<GeneratedFile> files;
    const std::string folder = std::string(DataFolder) + "/Lighting/";
    for (const LightingKind& kind : kLightings) {
        const std::string name = kind.Name;
        Json cubemap{{"version", 1}, {"type", "Cubemap"}, {"name", name + "Reflection"}, {"fields", Json::object()}};
        // The HDR intensity as the authoring tool refreshes it.
        TrackAmbientLightingSetup setup;
        // The intensity has to be set before the refresh, and the derived value is read after it.
        setup.EnvironmentMapIntensity = kind.ReflectionIntensity;
        setup.RefreshHDRReflectionIntensity();
        Json asset{{"version", 1},
                   {"type", "TrackAmbientLightingSetup"},
                   {"name", name},
                   {"fields", Json{{"SkyColor", ColorJson(kind.Sky)},
                                   {"EquatorColor", ColorJson(kind.Equator)},
                                   {"GroundColor", ColorJson(kind.Ground)},
                                   {"EnvironmentMap", Json{{"asset", folder + name + "Reflection"}}},
                                   {"EnvironmentMapIntensity", kind.ReflectionIntensity},
                                   {"_HDRReflectionIntensity", Round(setup.GetHDRReflectionIntensity(), 1e-6)}}}};
        // The file paths end in .asset.json, while the addresses that refer to them leave it out.
        for (const auto& [path, json] : {std::pair{folder + name + "Reflection.asset.json", cubemap},
                                         std::pair{folder + name + ".asset.json", asset}}) {
            std::string text;
            WriteJson(json, 0, text);
            files.push_back({path, Bytes(text + "\n")});
        }
    }
    return files;
}

}  // namespace kiln
