/*
 * Turns JSON content files into engine objects. ReadContentFile parses a file, then
 * BuildObjectTree makes the object hierarchy of a template or scene, or BuildDataAsset makes a
 * single data asset. Both check structure through one reader that throws ContentError with the
 * file path and element, and both write fields through the target's field table. References inside
 * fields go through a resolver that knows the file's own ids (trees only) and asks the caller's
 * lookup for other assets. A tree is built in two passes, objects first and fields second, because
 * a field may name an object that stands later in the file.
 */
#include "engine/assets/ContentFiles.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "engine/fields/TypeRegistry.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/RectTransform.h"
#include "engine/storage/Files.h"
#include "engine/util/TypeName.h"

namespace engine::detail {

namespace {

// Compared for equality, so a file with a lower, higher or missing version is refused rather than
// read in part.
constexpr int kFormatVersion = 1;

// Checks and reads the pieces of one file; every failure names the file and
// the element.
class FileReader {
public:
    // Keeps a reference, not a copy: the ContentFile must outlive the reader and every Json
    // pointer taken from it.
    explicit FileReader(const ContentFile& file) : mFile(file) {}

    // Being noreturn, it lets callers test a pointer for null, call Fail, and go on to use the
    // pointer without an else. A message reads like "ui/menu.template.json: root.layer: expected
    // an integer ...".
    [[noreturn]] void Fail(const std::string& element, const std::string& problem) const {
        throw ContentError(mFile.Path + ": " + element + ": " + problem);
    }

    // Has to run before CheckMembers or Member on the same value, since both of those take for
    // granted that they were given an object.
    void RequireObject(const Json& json, const std::string& element) const {
        if (!json.is_object()) {
            Fail(element, std::string("expected an object, found ") + JsonTypeName(json));
        }
    }

    // Looks at one level only; nested objects are checked where they are read. A new member in the
    // format must be added to the list at the call as well, or files that use it are refused.
    void CheckMembers(const Json& json, std::initializer_list<const char*> allowed, const std::string& element) const {
        for (const auto& [name, value] : json.items()) {
            if (std::none_of(allowed.begin(), allowed.end(), [&name](const char* a) { return name == a; })) {
                Fail(element, "unknown member \"" + name + "\"");
            }
        }
    }

    // The document's own members, and the format version every file carries.
    void CheckDocument(std::initializer_list<const char*> allowed) const {
        RequireObject(mFile.Document, "document");
        CheckMembers(mFile.Document, allowed, "document");
        const Json* version = Member(mFile.Document, "version");
        // The integer test comes before get, so "1" as a string and 1.0 as a floating-point number
        // are both refused; only the integer 1 passes.
        if (version == nullptr || !version->is_number_integer() || version->get<std::int64_t>() != kFormatVersion) {
            Fail("version", "must be " + std::to_string(kFormatVersion));
        }
    }

    // Null means the member is absent. A member written as JSON null still gives a pointer, so it
    // reaches the type checks and fails there instead of taking the default. The pointer leads
    // into the document itself.
    static const Json* Member(const Json& json, const char* name) {
        auto found = json.find(name);
        return found == json.end() ? nullptr : &*found;
    }

    std::string String(const Json& json, const std::string& element, bool allowEmpty = false) const {
        // get_ref is reached only once the value is known to be a string; on another type it would
        // throw an error without the file and element. Only object names in trees pass allowEmpty.
        if (!json.is_string() || (!allowEmpty && json.get_ref<const std::string&>().empty())) {
            Fail(element, std::string("expected a non-empty string, found ") + Shown(json));
        }
        return json.get<std::string>();
    }

    bool Bool(const Json& json, const std::string& element) const {
        if (!json.is_boolean()) {
            Fail(element, std::string("expected true or false, found ") + Shown(json));
        }
        return json.get<bool>();
    }

    // The result has one of the lengths in `counts`, which is why callers index it without a
    // check. With {3, 4} an array of two numbers fails with "expected an array of 3 or 4 numbers".
    std::vector<float> Numbers(const Json& json, std::initializer_list<std::size_t> counts,
                               const std::string& element) const {
        const bool countFits = json.is_array() && std::find(counts.begin(), counts.end(), json.size()) != counts.end();
        if (!countFits) {
            std::string expected;
            for (std::size_t count : counts) {
                expected += (expected.empty() ? "" : " or ") + std::to_string(count);
            }
            Fail(element, "expected an array of " + expected + " numbers, found " + Shown(json));
        }
        std::vector<float> numbers;
        for (const Json& item : json) {
            // NAN stands in for an item that is no number, so the one finite test below refuses it
            // together with values too large for a float, such as 1e39, which become infinite when
            // narrowed.
            const float number = item.is_number() ? static_cast<float>(item.get<double>()) : NAN;
            if (!std::isfinite(number)) {
                Fail(element, "expected finite float numbers, found " + Shown(json));
            }
            numbers.push_back(number);
        }
        return numbers;
    }

    static std::string Shown(const Json& json) {
        std::string text = DumpJson(json);
        // A text of 60 characters is shown whole; one of 61 is cut to 57 plus the three dots, so
        // the result never exceeds 60.
        return text.size() > 60 ? text.substr(0, 57) + "..." : text;
    }

    const ContentFile& File() const { return mFile; }

private:
    const ContentFile& mFile;
};

// The object a reference's JSON names, as the field's type takes it: the
// object itself, or else the first of its components that fits.
Object* Pick(Object* target, const TypeDescriptor& type, const std::string& what, std::string& error) {
    // The named object is tried first, so a field that accepts the GameObject itself gets it even
    // when one of its components would fit too.
    if (type.AcceptsReference(target)) {
        return target;
    }
    // Only a GameObject is searched. An id that names a component must fit by itself; its siblings
    // are not tried. Among several fitting components the lowest index wins.
    if (auto* object = dynamic_cast<GameObject*>(target)) {
        for (int i = 0; i < object->componentCount(); ++i) {
            Component* component = object->GetComponentAtIndex(i);
            if (type.AcceptsReference(component)) {
                return component;
            }
        }
    }
    error = what + " names '" + target->name() + "', which neither is nor holds a fitting object";
    return nullptr;
}

// Reads reference JSON: {"ref": id} for the objects and components of the
// file (when it has them), {"asset": address} for another asset.
class References {
public:
    // Both arguments are kept by address and must outlive this object. `ids` may still be empty
    // here and be filled later, as TreeBuilder does; null means the file has no ids to refer to,
    // as with data assets.
    References(const AssetLookup& assets, const std::unordered_map<std::string, Object*>* ids)
        : mAssets(assets), mIds(ids) {}

    Object* Resolve(const Json& reference, const TypeDescriptor& type, std::string& error) const {
        // The order matters: size is asked only of an object, and begin() is read only once there
        // is exactly one member. {"ref": "a", "asset": "b"} is therefore refused as ambiguous.
        if (!reference.is_object() || reference.size() != 1 || !reference.begin().value().is_string()) {
            error = "expected null, {\"ref\": id} or {\"asset\": address}, found " + FileReader::Shown(reference);
            return nullptr;
        }
        const std::string& kind = reference.begin().key();
        const std::string& key = reference.begin().value().get_ref<const std::string&>();
        Object* target = nullptr;
        if (kind == "ref") {
            if (mIds == nullptr) {
                error = "{\"ref\": id} names objects of template and scene files; use {\"asset\": address}";
                return nullptr;
            }
            auto found = mIds->find(key);
            if (found == mIds->end()) {
                error = "no object or component of the file has the id \"" + key + "\"";
                return nullptr;
            }
            target = found->second;
        } else if (kind == "asset") {
            // On null the lookup's own text in `error` is passed on unchanged, so the lookup has
            // to say why it failed.
            target = mAssets(key, error);
            if (target == nullptr) {
                return nullptr;
            }
        } else {
            error = "expected null, {\"ref\": id} or {\"asset\": address}, found " + FileReader::Shown(reference);
            return nullptr;
        }
        return Pick(target, type, "{\"" + kind + "\": \"" + key + "\"}", error);
    }

    ReferenceResolver Resolver() const {
        // Captures this, so the resolver must not outlive the References object; SetFields uses it
        // within a single call.
        return [this](const Json& reference, const TypeDescriptor& type, std::string& error) {
            return Resolve(reference, type, error);
        };
    }

private:
    const AssetLookup& mAssets;
    const std::unordered_map<std::string, Object*>* mIds;
};

// Sets the saved fields a file names on one object through its field table;
// a name that is no saved field is an error (a typo would otherwise go by).
void SetFields(const FileReader& reader, const Json& fields, Reflected& target, const std::string& element,
               const References& references) {
    reader.RequireObject(fields, element + ".fields");
    const FieldTable* table = nullptr;
    // A target whose field table can't be had raises a logic_error; it is turned into a content
    // error so that the message names the file and element.
    try {
        table = &FieldTable::Of(target);
    } catch (const std::logic_error& e) {
        reader.Fail(element, e.what());
    }
    // All names are checked before any value is written, so a misspelt name fails with the
    // target's fields still untouched.
    for (const auto& [name, value] : fields.items()) {
        const FieldInfo* field = table->Find(name);
        if (field == nullptr || !field->IsSaved()) {
            reader.Fail(element + ".fields", table->TypeName() + " has no saved field \"" + name + "\"");
        }
    }
    try {
        // A JsonError knows nothing of the file, hence the translation. Other exceptions pass
        // through as they are.
        JsonObjectSerializer::OverwriteFromJson(fields, target, references.Resolver());
    } catch (const JsonError& e) {
        reader.Fail(element + ".fields", e.what());
    }
}

// Builds one tree per instance: ids, pending fields and roots pile up in the members and are never
// cleared. The first pass creates objects and components and registers their ids, and the second
// writes the fields once every id is known.
class TreeBuilder {
public:
    TreeBuilder(const ContentFile& file, const AssetLookup& assets) : mReader(file), mReferences(assets, &mIds) {}

    std::vector<GameObject*> Build(AssetKind kind, const std::string& defaultRootName) {
        // Covers both passes, so a bad field in the last component undoes the whole tree just as a
        // bad root does.
        try {
            if (kind == AssetKind::Template) {
                mReader.CheckDocument({"version", "root"});
                const Json* root = FileReader::Member(mReader.File().Document, "root");
                if (root == nullptr) {
                    mReader.Fail("document", "a template needs a \"root\" object");
                }
                // The default name goes to a template's root alone; unnamed scene roots and
                // children are called "GameObject".
                BuildObject(*root, nullptr, "root", defaultRootName);
            } else {
                mReader.CheckDocument({"version", "roots"});
                const Json* roots = FileReader::Member(mReader.File().Document, "roots");
                if (roots == nullptr || !roots->is_array()) {
                    mReader.Fail("roots", "a scene needs a \"roots\" array");
                }
                for (std::size_t i = 0; i < roots->size(); ++i) {
                    BuildObject((*roots)[i], nullptr, "roots[" + std::to_string(i) + "]", "GameObject");
                }
            }
            // Runs only after the whole tree exists, so a component under roots[0] can refer to an
            // id declared under roots[5].
            for (const Pending& pending : mPending) {
                SetFields(mReader, *pending.Fields, *pending.Target, pending.Element, mReferences);
            }
        } catch (...) {
            // The builder holds the objects by plain pointers, so nothing would remove a
            // half-built tree by itself. The exception is then rethrown unchanged.
            for (GameObject* root : mRoots) {
                Object::DestroyImmediate(root);
            }
            throw;
        }
        return mRoots;
    }

private:
    // Both pointers are borrowed: Target from a component of the tree, Fields from the parsed
    // document. They need to stay valid only until the second pass ends.
    struct Pending {
        Reflected* Target;
        const Json* Fields;
        std::string Element;
    };

    void Register(const Json& id, Object* object, const std::string& element) {
        const std::string key = mReader.String(id, element + ".id");
        // Objects and components share one set of ids, so an object "door" and a component "door"
        // clash. emplace keeps the first entry and reports the second through its false result.
        if (!mIds.emplace(key, object).second) {
            mReader.Fail(element + ".id", "the id \"" + key + "\" is used twice in the file");
        }
    }

    // Recurses depth first: the object, its components, then its children in array order. The
    // element path grows with each level, as in "roots[0].children[2].components[1]", and serves
    // error messages only.
    void BuildObject(const Json& node, Transform* parent, const std::string& element, const std::string& defaultName) {
        mReader.RequireObject(node, element);
        mReader.CheckMembers(node, {"name", "id", "tag", "layer", "active", "transform", "components", "children"},
                             element);
        const Json* name = FileReader::Member(node, "name");
        const Json* pose = FileReader::Member(node, "transform");
        bool rect = false;
        // The transform's type is settled before the object is made, because the transform is
        // handed over at creation. Without a "transform" or a "type" in it, a plain Transform is
        // used.
        if (pose != nullptr) {
            mReader.RequireObject(*pose, element + ".transform");
            if (const Json* type = FileReader::Member(*pose, "type")) {
                const std::string typeName = mReader.String(*type, element + ".transform.type");
                if (typeName != "Transform" && typeName != "RectTransform") {
                    mReader.Fail(element + ".transform.type",
                                 "expected \"Transform\" or \"RectTransform\", found \"" + typeName + "\"");
                }
                rect = typeName == "RectTransform";
            }
        }

        std::unique_ptr<Transform> transform =
            rect ? std::unique_ptr<Transform>(std::make_unique<RectTransform>()) : std::make_unique<Transform>();
        // An empty name is allowed here, while an empty id, tag or type is an error.
        GameObject* object = CreateTemplateObject(
            name != nullptr ? mReader.String(*name, element + ".name", true) : defaultName, std::move(transform));
        // Done straight after creation, before any further check can throw: from here on the
        // object hangs under one of mRoots, where the cleanup in Build starts.
        if (parent == nullptr) {
            mRoots.push_back(object);
        } else {
            object->transform()->SetParent(parent, false);
        }

        if (const Json* id = FileReader::Member(node, "id")) {
            Register(*id, object, element);
        }
        if (const Json* tag = FileReader::Member(node, "tag")) {
            object->SetTag(mReader.String(*tag, element + ".tag"));
        }
        if (const Json* layer = FileReader::Member(node, "layer")) {
            // The range is tested on 64 bits before narrowing to int; otherwise 4294967296 could
            // come out as 0 and pass for a valid layer.
            if (!layer->is_number_integer() || layer->get<std::int64_t>() < 0 ||
                layer->get<std::int64_t>() >= GameObject::kLayerCount) {
                mReader.Fail(element + ".layer", "expected an integer 0.." + std::to_string(GameObject::kLayerCount - 1) +
                                                     ", found " + FileReader::Shown(*layer));
            }
            object->SetLayer(layer->get<int>());
        }
        if (const Json* active = FileReader::Member(node, "active")) {
            object->SetActive(mReader.Bool(*active, element + ".active"));
        }
        // Applied once the parent is set; the values are local, so they are relative to that
        // parent.
        if (pose != nullptr) {
            SetPose(*pose, *object->transform(), rect, element + ".transform");
        }
        if (const Json* components = FileReader::Member(node, "components")) {
            if (!components->is_array()) {
                mReader.Fail(element + ".components", "expected an array, found " + FileReader::Shown(*components));
            }
            for (std::size_t i = 0; i < components->size(); ++i) {
                BuildComponent((*components)[i], *object, element + ".components[" + std::to_string(i) + "]");
            }
        }
        if (const Json* children = FileReader::Member(node, "children")) {
            if (!children->is_array()) {
                mReader.Fail(element + ".children", "expected an array, found " + FileReader::Shown(*children));
            }
            for (std::size_t i = 0; i < children->size(); ++i) {
                BuildObject((*children)[i], object->transform(), element + ".children[" + std::to_string(i) + "]",
                            "GameObject");
            }
        }
    }

    // `rect` must be the flag that chose the transform's class. It also picks the allowed members:
    // "position" is refused on a RectTransform and "sizeDelta" on a plain Transform. Members left
    // out keep the value the transform was constructed with.
    void SetPose(const Json& pose, Transform& transform, bool rect, const std::string& element) {
        if (rect) {
            mReader.CheckMembers(pose,
                                 {"type", "rotation", "scale", "anchorMin", "anchorMax", "pivot", "sizeDelta",
                                  "anchoredPosition"},
                                 element);
        } else {
            mReader.CheckMembers(pose, {"type", "position", "rotation", "scale"}, element);
        }
        if (const Json* position = FileReader::Member(pose, "position")) {
            const std::vector<float> v = mReader.Numbers(*position, {3}, element + ".position");
            transform.SetLocalPosition(Vector3(v[0], v[1], v[2]));
        }
        if (const Json* rotation = FileReader::Member(pose, "rotation")) {
            const std::vector<float> v = mReader.Numbers(*rotation, {3, 4}, element + ".rotation");
            // Three numbers are taken as Euler angles, four as the quaternion's components, passed
            // on without normalising them here.
            transform.SetLocalRotation(v.size() == 3 ? Quaternion::Euler(Vector3(v[0], v[1], v[2]))
                                                     : Quaternion(v[0], v[1], v[2], v[3]));
        }
        if (const Json* scale = FileReader::Member(pose, "scale")) {
            const std::vector<float> v = mReader.Numbers(*scale, {3}, element + ".scale");
            transform.SetLocalScale(Vector3(v[0], v[1], v[2]));
        }
        if (!rect) {
            return;
        }
        // Needs no runtime check, as BuildObject created a RectTransform exactly when `rect` is
        // true.
        auto& rectTransform = static_cast<RectTransform&>(transform);
        // An empty optional means the member is absent, which differs from a given [0, 0]: only
        // the latter calls the setter.
        auto vector2 = [&](const char* name) -> std::optional<Vector2> {
            const Json* member = FileReader::Member(pose, name);
            if (member == nullptr) {
                return std::nullopt;
            }
            const std::vector<float> v = mReader.Numbers(*member, {2}, element + "." + name);
            return Vector2(v[0], v[1]);
        };
        if (auto v = vector2("anchorMin")) {
            rectTransform.SetAnchorMin(*v);
        }
        if (auto v = vector2("anchorMax")) {
            rectTransform.SetAnchorMax(*v);
        }
        if (auto v = vector2("pivot")) {
            rectTransform.SetPivot(*v);
        }
        if (auto v = vector2("sizeDelta")) {
            rectTransform.SetSizeDelta(*v);
        }
        if (auto v = vector2("anchoredPosition")) {
            rectTransform.SetAnchoredPosition(*v);
        }
    }

    // Creates and registers the component at once but leaves its fields for the second pass, as
    // their references may name ids not read yet.
    void BuildComponent(const Json& node, GameObject& object, const std::string& path) {
        mReader.RequireObject(node, path);
        mReader.CheckMembers(node, {"type", "id", "enabled", "fields"}, path);
        const Json* type = FileReader::Member(node, "type");
        if (type == nullptr) {
            mReader.Fail(path, "a component needs a \"type\"");
        }
        const std::string typeName = mReader.String(*type, path + ".type");
        // From here on messages carry the type as well, for example "root.components[0]
        // (Light).enabled".
        const std::string element = path + " (" + typeName + ")";
        if (!ComponentRegistry::IsRegistered(typeName)) {
            mReader.Fail(element, "no component type is registered under \"" + typeName + "\"");
        }
        Component* component = nullptr;
        try {
            // Covers both creating the component and adding it; an invalid_argument from either
            // becomes a content error at this element.
            component = object.AddComponent(ComponentRegistry::Create(typeName));
        } catch (const std::invalid_argument& e) {
            mReader.Fail(element, e.what());
        }
        if (const Json* id = FileReader::Member(node, "id")) {
            Register(*id, component, element);
        }
        if (const Json* enabled = FileReader::Member(node, "enabled")) {
            component->SetEnabled(mReader.Bool(*enabled, element + ".enabled"));
        }
        if (const Json* fields = FileReader::Member(node, "fields")) {
            // Tested only when "fields" is present, so a component without a field table can still
            // be used in a file that gives it none.
            auto* reflected = dynamic_cast<Reflected*>(component);
            if (reflected == nullptr) {
                mReader.Fail(element, typeName + " has no field table, so it takes no fields");
            }
            mPending.push_back(Pending{reflected, fields, element});
        }
    }

    FileReader mReader;
    // Declared ahead of mReferences, which holds its address for the whole build.
    std::unordered_map<std::string, Object*> mIds;
    References mReferences;
    std::vector<Pending> mPending;
    std::vector<GameObject*> mRoots;
};

}  // namespace

// `file` is used for reading only; messages and the stored Path use `shownPath`. Only JsonError is
// translated here, so other exceptions from reading the file reach the caller unchanged.
ContentFile ReadContentFile(const std::filesystem::path& file, const std::string& shownPath) {
    ContentFile content{shownPath, Json()};
    try {
        content.Document = ParseJson(ReadFileText(file));
    } catch (const JsonError& e) {
        throw ContentError(shownPath + ": " + e.what());
    }
    return content;
}

std::vector<GameObject*> BuildObjectTree(const ContentFile& file, AssetKind kind, const std::string& defaultRootName,
                                         const AssetLookup& assets) {
    // A wrong kind is the caller's mistake, not the file's, hence invalid_argument instead of
    // ContentError. The result holds the top-level objects in file order, exactly one for a
    // template.
    if (kind != AssetKind::Template && kind != AssetKind::Scene) {
        throw std::invalid_argument("BuildObjectTree: " + file.Path + " is no template or scene");
    }
    return TreeBuilder(file, assets).Build(kind, defaultRootName);
}

std::unique_ptr<DataAsset> BuildDataAsset(const ContentFile& file, const std::string& defaultName,
                                          const AssetLookup& assets) {
    const FileReader reader(file);
    reader.CheckDocument({"version", "type", "name", "fields"});
    const Json& document = file.Document;
    const Json* type = FileReader::Member(document, "type");
    if (type == nullptr) {
        reader.Fail("document", "a data asset needs a \"type\"");
    }
    const std::string typeName = reader.String(*type, "type");
    const FieldTable* table = TypeRegistry::Find(typeName);
    if (table == nullptr) {
        reader.Fail("type", "no class is registered under \"" + typeName + "\"");
    }
    // Asked before Create, so that an abstract class is reported as an error in the file's "type".
    if (!table->CanCreate()) {
        reader.Fail("type", typeName + " is abstract");
    }
    std::unique_ptr<Reflected> made = table->Create();
    // `made` still owns the object during the cast, so it is freed if Fail throws. Ownership moves
    // to `owned` only after the cast has succeeded, with nothing that can throw in between.
    auto* asset = dynamic_cast<DataAsset*>(made.get());
    if (asset == nullptr) {
        reader.Fail("type", typeName + " is no DataAsset");
    }
    made.release();
    std::unique_ptr<DataAsset> owned(asset);
    const Json* name = FileReader::Member(document, "name");
    owned->SetName(name != nullptr ? reader.String(*name, "name") : defaultName);
    if (const Json* fields = FileReader::Member(document, "fields")) {
        // Null ids: a data asset has no objects of its own to name, so {"ref": id} in its fields
        // ends in an error while {"asset": address} works.
        const References references(assets, nullptr);
        SetFields(reader, *fields, *owned, "document", references);
    }
    // Comes last, when name and fields are set; an asset that failed earlier is freed by `owned`
    // without ever being enabled.
    EnableDataAsset(*owned);
    return owned;
}

}  // namespace engine::detail
