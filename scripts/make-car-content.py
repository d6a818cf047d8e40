#!/usr/bin/env python3
"""Writes the cars, the customisation items and their catalogue from one table.

Outputs (all under content/): cars/<id>.template.json, customisation/**,
catalogue.json (addresses: a car under its vehicle id, an item under its item
id), Data/VehicleCustomisationData.json (the catalogue database's two keys),
Data/VehicleLoader.asset.json, and backend/Catalog.json and backend/Stores.json
(prices for the store). Run it again after changing the table; the output is
committed, so the build does not need Python.
"""
import json
import math, os, struct, zlib, copy, sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")

def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2)
        f.write("\n")

def png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    blob = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(blob)

def color(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}

def vec(x, y, z):
    return {"x": x, "y": y, "z": z}

def linear_curve(points):
    """Straight pieces: each tangent is the slope of its side (the power train's inverse needs that)."""
    keys = []
    for i, (t, v) in enumerate(points):
        slope_in = (v - points[i - 1][1]) / (t - points[i - 1][0]) if i > 0 else None
        slope_out = (points[i + 1][1] - v) / (points[i + 1][0] - t) if i + 1 < len(points) else 0.0
        if slope_in is None:
            slope_in = slope_out
        keys.append({"time": t, "value": v, "inTangent": round(slope_in, 6), "outTangent": round(slope_out, 6)})
    return {"keys": keys}

# ---- the cars ----
# speed: (seconds, km/h) points of the speed curve; size: chassis (w, h, l).
CARS = [
    dict(id="reference_muscle", cls="muscle", cost=0, mass=1200, speed=[(0, 0), (4, 100), (8, 160), (14, 220), (22, 250)],
         size=(1.8, 1.2, 4.2), wheel=0.35, paint="paint_red", pattern="pattern_stripes", rims="rims_classic",
         wheelpaint="wheelpaint_silver", decal="decal_number", decalcolour="decalcolour_white", spoiler=False),
    dict(id="muscle_bruiser", cls="muscle", cost=1200, mass=1450, speed=[(0, 0), (4.6, 100), (9, 165), (15, 225), (24, 258)],
         size=(1.9, 1.25, 4.5), wheel=0.36, paint="paint_black", pattern="pattern_plain", rims="rims_sport",
         wheelpaint="wheelpaint_black", decal="decal_lightning", decalcolour="decalcolour_red", spoiler=True),
    dict(id="muscle_stallion", cls="muscle", cost=2500, mass=1100, speed=[(0, 0), (3.7, 100), (7.5, 160), (13, 215), (20, 242)],
         size=(1.8, 1.15, 4.1), wheel=0.34, paint="paint_yellow", pattern="pattern_checker", rims="rims_sport",
         wheelpaint="wheelpaint_gold", decal="decal_sponsor", decalcolour="decalcolour_black", spoiler=True),
    dict(id="reference_rally", cls="rally", cost=0, mass=1050, speed=[(0, 0), (3.6, 100), (7.5, 150), (13, 195), (20, 212)],
         size=(1.75, 1.35, 4.0), wheel=0.33, paint="paint_blue", pattern="pattern_stripes", rims="rims_rally",
         wheelpaint="wheelpaint_white", decal="decal_number", decalcolour="decalcolour_white", spoiler=True),
    dict(id="rally_hornet", cls="rally", cost=1500, mass=980, speed=[(0, 0), (3.4, 100), (7, 148), (12, 188), (18, 202)],
         size=(1.7, 1.3, 3.8), wheel=0.32, paint="paint_green", pattern="pattern_plain", rims="rims_rally",
         wheelpaint="wheelpaint_black", decal="decal_sponsor", decalcolour="decalcolour_white", spoiler=True),
    dict(id="rally_fjord", cls="rally", cost=2800, mass=1150, speed=[(0, 0), (3.9, 100), (8, 155), (14, 200), (21, 222)],
         size=(1.8, 1.4, 4.2), wheel=0.34, paint="paint_silver_metallic", pattern="pattern_checker", rims="rims_classic",
         wheelpaint="wheelpaint_gold", decal="decal_lightning", decalcolour="decalcolour_black", spoiler=False),
]

# ---- the items: (id, category, cost, exclusive car, lock tier, lock medal, lock count) ----
PAINTS = {  # id: (primary, secondary, accent, metallic)
    "paint_red": ((0.78, 0.08, 0.06), (0.5, 0.05, 0.04), (0.1, 0.1, 0.1), False),
    "paint_blue": ((0.08, 0.22, 0.78), (0.05, 0.12, 0.5), (0.9, 0.9, 0.9), False),
    "paint_black": ((0.06, 0.06, 0.07), (0.02, 0.02, 0.02), (0.8, 0.1, 0.1), False),
    "paint_white": ((0.92, 0.92, 0.9), (0.7, 0.7, 0.7), (0.1, 0.1, 0.1), False),
    "paint_yellow": ((0.95, 0.78, 0.05), (0.7, 0.55, 0.02), (0.05, 0.05, 0.05), False),
    "paint_green": ((0.1, 0.55, 0.2), (0.05, 0.35, 0.1), (0.95, 0.95, 0.95), False),
    "paint_orange_metallic": ((0.95, 0.42, 0.05), (0.6, 0.25, 0.02), (0.1, 0.1, 0.1), True),
    "paint_silver_metallic": ((0.72, 0.74, 0.76), (0.5, 0.52, 0.55), (0.1, 0.2, 0.5), True),
}
DECAL_COLOURS = {
    "decalcolour_white": (0.95, 0.95, 0.95), "decalcolour_black": (0.05, 0.05, 0.05), "decalcolour_red": (0.85, 0.05, 0.05),
}
WHEEL_PAINTS = {
    "wheelpaint_silver": ((0.75, 0.75, 0.78), (0.3, 0.3, 0.32)), "wheelpaint_black": ((0.08, 0.08, 0.08), (0.6, 0.6, 0.6)),
    "wheelpaint_gold": ((0.85, 0.65, 0.15), (0.2, 0.2, 0.2)), "wheelpaint_white": ((0.95, 0.95, 0.95), (0.1, 0.3, 0.8)),
}
PATTERNS = ["pattern_plain", "pattern_stripes", "pattern_checker", "pattern_flames_unique"]
DECALS = ["decal_number", "decal_sponsor", "decal_lightning"]
RIMS = {"rims_classic": 5, "rims_sport": 10, "rims_rally": 6}  # spoke count, for the picture

ITEMS = []  # (id, category, cost, vehicle, lockTier, lockMedal, lockCount)
for i, pid in enumerate(PAINTS):
    lock = ("usa_medium", "Bronze", 3) if pid == "paint_orange_metallic" else ("", "None", 0)
    ITEMS.append((pid, "BodyPaint", 0 if i < 6 else 400, "", *lock))
for pid in PATTERNS:
    ITEMS.append((pid, "BodyPattern", 0 if pid != "pattern_flames_unique" else 600,
                  "reference_muscle" if pid == "pattern_flames_unique" else "", "", "None", 0))
for rid in RIMS:
    lock = ("alpine_medium", "Silver", 2) if rid == "rims_rally" else ("", "None", 0)
    ITEMS.append((rid, "WheelRims", 250, "", *lock))
for wid in WHEEL_PAINTS:
    ITEMS.append((wid, "WheelPaint", 0 if wid != "wheelpaint_gold" else 150, "", "", "None", 0))
for did in DECALS:
    ITEMS.append((did, "DecalPattern", 0 if did == "decal_number" else 200, "", "", "None", 0))
for cid in DECAL_COLOURS:
    ITEMS.append((cid, "DecalColour", 0, "", "", "None", 0))

CATEGORY_FOLDER = {"BodyPaint": "paints", "BodyPattern": "patterns", "WheelRims": "rims", "WheelPaint": "wheelpaints",
                   "DecalPattern": "decals", "DecalColour": "decalcolours"}

def reference_template():
    with open(os.path.join(ROOT, "cars", "ReferenceCar.template.json"), encoding="utf-8") as f:
        return json.load(f)

def body_parts(car):
    w, h, l = car["size"]
    r = car["wheel"]
    parts = [
        ("BodyLower", (0, r + 0.25, 0), (w, 0.5, l), "mat_paint_primary", car),
        ("BodyUpper", (0, r + 0.62, -0.25), (w * 0.86, 0.42, l * 0.5), "mat_paint_accent", car),
        ("Windows", (0, r + 0.64, -0.2), (w * 0.88, 0.3, l * 0.46), "mat_glass_window_clear", car),
        ("DecalStripe", (0, r + 0.51, 0.6), (w * 0.3, 0.02, l * 0.45), "mat_decals_customisation", car),
        ("HeadLights", (0, r + 0.3, l / 2), (w * 0.8, 0.12, 0.05), "mat_lights_driving", car),
        ("BrakeLights", (0, r + 0.35, -l / 2), (w * 0.8, 0.1, 0.05), "mat_lights_brake", car),
        ("ExhaustGlow", (0.45, r, -l / 2), (0.12, 0.12, 0.05), "mat_exhaust_glow", car),
        ("Driver", (-0.35, r + 0.7, -0.1), (0.4, 0.45, 0.4), "mat_driver", car),
        ("RoofNumber", (0, r + 0.84, -0.25), (0.5, 0.02, 0.5), "mat_roof_number", car),
    ]
    if car["spoiler"]:
        parts.append(("Spoiler", (0, r + 0.78, -l / 2 + 0.2), (w * 0.9, 0.06, 0.3), "mat_paint_accent", car))
    return parts

def car_template(car):
    t = reference_template()
    root = t["root"]
    root["name"] = car["id"]
    comps = {c["type"]: c for c in root["components"]}
    comps["Rigidbody"]["fields"]["mass"] = car["mass"]
    ctrl = comps["VehicleController"]["fields"]
    ctrl["PowerTrain"]["SpeedCurve"] = linear_curve(car["speed"])
    w, h, l = car["size"]
    r = car["wheel"]
    children = {c["id"]: c for c in root["children"]}
    children["chassis"]["components"][0]["fields"].update({"ChassisSize": vec(w, h, l)})
    half_track = round(w / 2 - 0.1, 3)
    front, rear = round(l * 0.32, 3), round(-l * 0.31, 3)
    wheel_pos = {"wheelFL": (-half_track, r + 0.2, front), "wheelFR": (half_track, r + 0.2, front),
                 "wheelRL": (-half_track, r + 0.2, rear), "wheelRR": (half_track, r + 0.2, rear)}
    for wid, pos in wheel_pos.items():
        children[wid]["transform"] = {"position": list(pos)}
        children[wid]["components"][0]["fields"]["wheel"]["tireRadius"] = r
    # The look: body model, locators, effects, telemetry.
    parts = body_parts(car)
    roles = {"HeadLights": 0, "BrakeLights": 1, "ExhaustGlow": 2}
    groups = {"Driver": 1, "RoofNumber": 2}
    base = {"mat_glass_window_clear": color(0.2, 0.3, 0.35), "mat_driver": color(0.9, 0.7, 0.5),
            "mat_lights_driving": color(1, 1, 0.85), "mat_lights_brake": color(0.6, 0, 0),
            "mat_exhaust_glow": color(0.2, 0.2, 0.2), "mat_roof_number": color(1, 1, 1)}
    model_parts = [{"Name": n, "Shape": 0, "Center": vec(*c), "Size": vec(*s), "Material": m,
                    "BaseColor": base.get(m, color(0.5, 0.5, 0.5)), "DisplayGroup": groups.get(n, 0),
                    "EmissiveRole": roles.get(n, -1)} for (n, c, s, m, _) in parts]
    locators = [{"name": "Locator" + wid[5:], "id": "loc" + wid[5:], "transform": {"position": list(p)}}
                for wid, p in wheel_pos.items()]
    nitro = [{"name": "NitroLeft", "id": "nitroL", "active": False, "transform": {"position": [-0.45, r, -l / 2 - 0.1]}},
             {"name": "NitroRight", "id": "nitroR", "active": False, "transform": {"position": [0.45, r, -l / 2 - 0.1]}}]
    smoke = lambda sid, pos: {"name": sid, "id": sid, "transform": {"position": list(pos)},
                              "components": [{"type": "ParticleSystem", "id": sid + "PS"}]}
    smokes = [smoke("smokeRL", wheel_pos["wheelRL"]), smoke("smokeRR", wheel_pos["wheelRR"]),
              smoke("smokeWash", (0, 0.2, -l / 2 - 0.5))]
    body = {"name": "Body", "id": "body", "components": [{"type": "VehicleModel", "id": "model",
                                                           "fields": {"Parts": model_parts}}]}
    rate = {"keys": [{"time": 0, "value": 0, "inTangent": 0.4, "outTangent": 0.4},
                     {"time": 200, "value": 80, "inTangent": 0.4, "outTangent": 0.4}]}
    smoke_effect = lambda sid: {"EmissionRateForSpeedCurve": rate, "SmokeParticleSystem": {"ref": sid + "PS"}}
    effects = {"type": "VehicleEffects", "id": "effects", "fields": {
        "NitroEffectsLocators": [{"ref": "nitroL"}, {"ref": "nitroR"}],
        "Axles": [{"LeftSmokeEffect": {}, "RightSmokeEffect": {}},
                  {"LeftSmokeEffect": smoke_effect("smokeRL"), "RightSmokeEffect": smoke_effect("smokeRR")}],
        "WashSmokeEffect": smoke_effect("smokeWash"),
        "ForceForSpeedCurve": {"keys": [{"time": 0, "value": 0, "inTangent": 0.05, "outTangent": 0.05},
                                        {"time": 200, "value": 10, "inTangent": 0.05, "outTangent": 0.05}]},
        "ChassisRollSimulator": {"ChassisTransform": {"ref": "body"}, "InertiaTensor": vec(600, 600, 900),
                                 "MaxRotation": vec(4, 0, 4),
                                 "ImpulseScaleCurve": {"keys": [{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1},
                                                                {"time": 5000, "value": 5000, "inTangent": 1, "outTangent": 1}]},
                                 "SpringStiffness": 4000, "SpringDamping": 0.08},
    }}
    visuals = {"type": "VehicleVisuals", "id": "visuals", "fields": {
        "Effects": {"ref": "effects"},
        "_wheelLocators": [{"ref": "loc" + k[5:]} for k in wheel_pos],
        "FadeoutAlphaForDistanceLookup": {"keys": [{"time": 3, "value": 0, "inTangent": 0.2, "outTangent": 0.2},
                                                   {"time": 8, "value": 1, "inTangent": 0.2, "outTangent": 0.2}]},
    }}
    telemetry = {"type": "VehicleTelemetryDisplay", "id": "telemetry", "fields": {
        "_animatorTimeLookup": {"keys": [{"time": 0, "value": 0, "inTangent": 0.05, "outTangent": 0.05},
                                         {"time": 20, "value": 1, "inTangent": 0.05, "outTangent": 0.05}]},
        "_curveR": {"keys": [{"time": 0, "value": 0.1, "inTangent": 0.9, "outTangent": 0.9},
                             {"time": 1, "value": 1, "inTangent": 0.9, "outTangent": 0.9}]},
        "_curveG": {"keys": [{"time": 0, "value": 0.9, "inTangent": -0.8, "outTangent": -0.8},
                             {"time": 1, "value": 0.1, "inTangent": -0.8, "outTangent": -0.8}]},
        "_curveB": {"keys": [{"time": 0, "value": 0.2, "inTangent": -0.2, "outTangent": -0.2},
                             {"time": 1, "value": 0, "inTangent": -0.2, "outTangent": -0.2}]},
    }}
    audio = {"type": "VehicleAudio", "id": "audio", "fields": {"_engineEventName": "Play_Engine_" + car["cls"]}}
    root["components"] = [comps["Rigidbody"], comps["VehicleController"], telemetry, audio, comps["Vehicle"]]
    comps["Vehicle"]["fields"].update({"_visuals": {"ref": "visuals"}, "_telemetryDisplay": {"ref": "telemetry"},
                                       "_audio": {"ref": "audio"}})
    # The look sits on a child of its own, so a ghost hidden by its fade-out keeps driving.
    look = {"name": "Visuals", "id": "look", "components": [effects, visuals],
            "children": [body] + locators + nitro + smokes}
    root["children"] = root["children"] + [look]
    return t

def rims_template(rid, spokes):
    parts = [
        {"Name": "Tyre", "Shape": 1, "Center": vec(0, 0, 0), "Size": vec(0.25, 1, 1), "Material": "mat_tyre",
         "BaseColor": color(0.05, 0.05, 0.05)},
        {"Name": "RimPrimary", "Shape": 1, "Center": vec(0, 0, 0), "Size": vec(0.26, 0.62, 0.62),
         "Material": "mat_paint_rim_primary", "BaseColor": color(0.7, 0.7, 0.7)},
        {"Name": "RimAccent", "Shape": 1, "Center": vec(0, 0, 0), "Size": vec(0.27, 0.2, 0.2),
         "Material": "mat_paint_rim_accent", "BaseColor": color(0.3, 0.3, 0.3)},
    ]
    blur = [dict(p, Name=p["Name"] + "Blur", Material=p["Material"] + "_blur") for p in parts[1:]]
    return {"version": 1, "root": {
        "name": rid, "id": "root",
        "components": [{"type": "WheelVisuals", "fields": {
            "NonRotatingVisuals": {"ref": "hub"}, "Static": [{"ref": "static"}], "Moving": [{"ref": "moving"}]}}],
        "children": [
            {"name": "Static", "id": "static", "components": [{"type": "VehicleModel", "fields": {"Parts": parts}}]},
            {"name": "Moving", "id": "moving", "active": False,
             "components": [{"type": "VehicleModel", "fields": {"Parts": [parts[0]] + blur}}]},
            {"name": "Hub", "id": "hub"},
        ]}}

def main():
    catalogue = {}
    for car in CARS:
        write("cars/%s.template.json" % car["id"], car_template(car))
        catalogue["cars/%s.template.json" % car["id"]] = {"address": car["id"]}
    for pid, (p, s, a, metallic) in PAINTS.items():
        fields = {"_primaryColor": color(*p), "_secondaryColor": color(*s), "_accentColor": color(*a)}
        if metallic:
            fields["_paintType"] = {"asset": "customisation/painttypes/metallic"}
        write("customisation/paints/%s.asset.json" % pid, {"version": 1, "type": "PaintAsset", "fields": fields})
    write("customisation/painttypes/metallic.asset.json", {"version": 1, "type": "MetallicPaintTypeAsset", "fields": {
        "_clearCoatEnabled": True, "_clearCoatThickness": 0.6, "_metallic": 0.9, "_smoothness": 0.8,
        "_clearCoatSpecularColor": color(1, 1, 1), "_clearCoatSecondaryColor": color(0.8, 0.8, 0.9)}})
    for cid, c in DECAL_COLOURS.items():
        write("customisation/decalcolours/%s.asset.json" % cid, {"version": 1, "type": "PaintAsset", "fields": {
            "_primaryColor": color(*c), "_secondaryColor": color(*c), "_accentColor": color(*c)}})
    for wid, (p, a) in WHEEL_PAINTS.items():
        write("customisation/wheelpaints/%s.asset.json" % wid, {"version": 1, "type": "WheelPaintAsset", "fields": {
            "_primaryColor": color(*p), "_accentColor": color(*a)}})
    pattern_pixels = {
        "pattern_plain": lambda x, y: (255, 255, 255, 255),
        "pattern_stripes": lambda x, y: (255, 255, 255, 255) if (x // 4) % 2 == 0 else (40, 40, 40, 255),
        "pattern_checker": lambda x, y: (255, 255, 255, 255) if ((x // 4) + (y // 4)) % 2 == 0 else (30, 30, 30, 255),
        "pattern_flames_unique": lambda x, y: (255, 120 + 8 * (y % 16), 0, 255) if (x + y) % 5 < 3 else (255, 255, 255, 255),
    }
    for pid in PATTERNS:
        png("customisation/patterns/%s_map.png" % pid, 16, 16, pattern_pixels[pid])
        write("customisation/patterns/%s.asset.json" % pid, {"version": 1, "type": "PatternAsset", "fields": {
            "PatternTexture": {"asset": "customisation/patterns/%s_map" % pid}, "Tiling": 2}})
    # A car-specific version of the stripes: the rally car's run lengthwise.
    png("customisation/patterns/pattern_stripes_reference_rally_map.png", 16, 16,
        lambda x, y: (255, 255, 255, 255) if (y // 4) % 2 == 0 else (40, 40, 40, 255))
    write("customisation/patterns/pattern_stripes_reference_rally.asset.json", {"version": 1, "type": "PatternAsset",
          "fields": {"PatternTexture": {"asset": "customisation/patterns/pattern_stripes_reference_rally_map"}, "Tiling": 1}})
    catalogue["customisation/patterns/pattern_stripes_reference_rally.asset.json"] = {"address": "pattern_stripes_reference_rally"}
    decal_pixels = {
        "decal_number": lambda x, y: (255, 255, 255, 255) if 4 <= x <= 11 and (y in (3, 4, 11, 12) or x in (4, 11)) else (0, 0, 0, 0),
        "decal_sponsor": lambda x, y: (255, 255, 255, 255) if 6 <= y <= 9 else (0, 0, 0, 0),
        "decal_lightning": lambda x, y: (255, 255, 255, 255) if abs((x - 8) - (y % 8 - 4)) <= 1 else (0, 0, 0, 0),
    }
    for did in DECALS:
        png("customisation/decals/%s_tex.png" % did, 16, 16, decal_pixels[did])
        write("customisation/decals/%s.asset.json" % did, {"version": 1, "type": "DecalAsset", "fields": {
            "_texture": {"asset": "customisation/decals/%s_tex" % did}}})
    for rid, spokes in RIMS.items():
        write("customisation/rims/%s.template.json" % rid, rims_template(rid, spokes))
    for (iid, cat, cost, vehicle, tier, medal, count) in ITEMS:
        ext = ".template.json" if cat == "WheelRims" else ".asset.json"
        catalogue["customisation/%s/%s%s" % (CATEGORY_FOLDER[cat], iid, ext)] = {"address": iid}
    # The catalogue's thumbnails: "<id>_thumbnail", labelled with the collection
    # the screens load ("UI-Customisation_<category>", cars "..._CarModel").
    def rgba(c):
        return tuple(int(round(255 * v)) for v in c) + (255,)
    def flat(c):
        return lambda x, y: rgba(c)
    def ring(spokes):
        def pixel(x, y):
            dx, dy = x - 7.5, y - 7.5
            r = (dx * dx + dy * dy) ** 0.5
            on = 5.5 <= r <= 7.5 or r <= 1.5 or (r < 5.5 and int((math.atan2(dy, dx) + math.pi) / (2 * math.pi) * spokes * 2) % 2 == 0)
            return (200, 200, 205, 255) if on else (0, 0, 0, 0)
        return pixel
    thumbnails = {}
    for c in CARS:
        thumbnails[(c["id"], "CarModel")] = flat(PAINTS[c["paint"]][0])
    for (iid, cat, *_rest) in ITEMS:
        if cat == "BodyPaint":
            thumbnails[(iid, cat)] = flat(PAINTS[iid][0])
        elif cat == "BodyPattern":
            thumbnails[(iid, cat)] = pattern_pixels[iid]
        elif cat == "WheelRims":
            thumbnails[(iid, cat)] = ring(RIMS[iid])
        elif cat == "WheelPaint":
            thumbnails[(iid, cat)] = flat(WHEEL_PAINTS[iid][0])
        elif cat == "DecalPattern":
            thumbnails[(iid, cat)] = decal_pixels[iid]
        else:
            thumbnails[(iid, cat)] = flat(DECAL_COLOURS[iid])
    for (iid, cat), pixel in thumbnails.items():
        path = "UI/Customisation/%s/%s_thumbnail.png" % (cat, iid)
        png(path, 16, 16, pixel)
        catalogue[path] = {"address": "%s_thumbnail" % iid, "labels": ["UI-Customisation_%s" % cat]}
    write("catalogue.json", {"version": 1, "assets": dict(sorted(catalogue.items()))})

    vehicles = {c["id"]: {"BodyPattern": c["pattern"], "BodyPaint": c["paint"], "WheelRims": c["rims"],
                          "WheelPaint": c["wheelpaint"], "DecalPattern": c["decal"], "DecalColour": c["decalcolour"],
                          "VehicleClassId": c["cls"], "PremiumCurrencyCost": c["cost"]} for c in CARS}
    items = {iid: {"Category": cat, "VehicleId": vehicle, "LockTierId": tier, "LockMedalType": medal,
                   "PremiumCurrencyCost": cost, "LockMedalCount": count}
             for (iid, cat, cost, vehicle, tier, medal, count) in ITEMS}
    write("Data/VehicleCustomisationData.json", {"VehicleMetadata": json.dumps(vehicles, separators=(",", ":")),
                                                 "ItemMetadata": json.dumps(items, separators=(",", ":"))})
    write("Data/VehicleLoader.asset.json", {"version": 1, "type": "VehicleLoader", "name": "VehicleLoader", "fields": {
        "_VehicleClassDefaults": [
            {"ClassId": "muscle", "ControlSchemeCommonSettings": {"asset": "Race/ControlSchemeCommonSettings"},
             "DefaultVehicleId": "reference_muscle", "DefaultPaintId": "paint_red",
             "DefaultPatternId": "pattern_stripes", "DefaultWheelId": "rims_classic", "DefaultWheelPaintId": "wheelpaint_silver"},
            {"ClassId": "rally", "ControlSchemeCommonSettings": {"asset": "Race/ControlSchemeCommonSettings"},
             "DefaultVehicleId": "reference_rally", "DefaultPaintId": "paint_blue",
             "DefaultPatternId": "pattern_stripes", "DefaultWheelId": "rims_rally", "DefaultWheelPaintId": "wheelpaint_white"}],
        "_playerRaceBehaviour": {"asset": "cars/PlayerRaceBehaviour"},
        "_ghostRaceBehaviour": {"asset": "cars/GhostRaceBehaviour"},
        "_nitroEffect": {"_address": "cars/NitroFlame"}, "_previewCarLOD": 0}})
    # cars/PlayerRaceBehaviour and cars/GhostRaceBehaviour belong to the race code.
    write("cars/NitroFlame.template.json", {"version": 1, "root": {"name": "NitroFlame", "components": [
        {"type": "ParticleSystem"}]}})

    # The thumbnail scene: a locator, one camera pivot per class, the camera.
    def pivot(pid, position, euler):
        return {"name": pid, "id": pid, "transform": {"position": position, "rotation": euler}}
    write("Thumbnails/ThumbnailScene.scene.json", {"version": 1, "roots": [{
        "name": "ThumbnailScene", "id": "sceneRoot",
        "components": [{"type": "ThumbnailSceneSettings", "fields": {
            "Camera": {"ref": "camera"}, "VehicleLocator": {"ref": "locator"},
            "_vehicleClassTransforms": [{"VehicleClassId": "muscle", "Transform": {"ref": "pivotMuscle"}},
                                        {"VehicleClassId": "rally", "Transform": {"ref": "pivotRally"}}],
            "_pictureWidth": 256, "_pictureHeight": 144}}],
        "children": [
            {"name": "VehicleLocator", "id": "locator", "transform": {"position": [0, 0, 0]}},
            pivot("pivotMuscle", [-4.6, 2.0, 5.0], [11, 133, 0]),
            pivot("pivotRally", [-4.4, 2.3, 4.8], [14, 133, 0]),
            {"name": "ThumbnailCamera", "id": "camera",
             "components": [{"type": "Camera", "fields": {"fieldOfView": 34}}]},
        ]}]})
    write("Data/ThumbnailRenderer.asset.json", {"version": 1, "type": "ThumbnailRenderer", "name": "ThumbnailRenderer",
                                                "fields": {"_scene": {"_address": "Thumbnails/ThumbnailScene"},
                                                           "_cullingLayer": "Thumbnail", "_path": "Thumbnails"}})

    catalog_items = [{"ItemId": c["id"], "ItemClass": "Vehicle", "DisplayName": c["id"].replace("_", " ").title(),
                      "VirtualCurrencyPrices": {"EC": c["cost"]}} for c in CARS]
    catalog_items += [{"ItemId": iid, "ItemClass": cat, "DisplayName": iid.replace("_", " ").title(),
                       "VirtualCurrencyPrices": {"EC": cost}} for (iid, cat, cost, *_rest) in ITEMS]
    write("backend/Catalog.json", {"CatalogVersion": "DefaultVersion", "Items": catalog_items})
    store = [{"ItemId": i["ItemId"], "VirtualCurrencyPrices": i["VirtualCurrencyPrices"]} for i in catalog_items]
    # The store shows an entry only while its discount window is open: a car,
    # a paint and the sport rims, at their offer prices, for years to come.
    offers = {"muscle_bruiser": 1000, "paint_silver_metallic": 300, "rims_sport": 180}
    for entry in store:
        if entry["ItemId"] in offers:
            entry["VirtualCurrencyPrices"] = {"EC": offers[entry["ItemId"]]}
            entry["CustomData"] = {"StartDateUTC": "2026-01-01T00:00:00Z", "EndDateUTC": "2036-01-01T00:00:00Z"}
    write("backend/Stores.json", [{"StoreId": "VisualCustomisationItemStore", "Items": store}])

if __name__ == "__main__":
    main()
