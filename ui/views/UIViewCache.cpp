#include "ui/views/UIViewCache.h"

#include "ui/views/ComponentReferenceUIView.h"
#include "ui/views/UIView.h"

namespace kiln {

KILN_FIELD_TABLE(ComponentReferenceUIView, ComponentReference<UIView>)

const std::string& ComponentReferenceUIView::UniqueId() { return mUniqueId; }

UIView* UIViewCache::CreateReferenceOperation::Result() const { return mResult.Get(); }

UIViewCache::UIViewCache() = default;
UIViewCache::UIViewCache(const UIViewCache& other) : engine::Component(other), CurrentScene(other.CurrentScene) {}
UIViewCache::~UIViewCache() = default;

std::shared_ptr<UIViewCache::CreateReferenceOperation> UIViewCache::CreateReferenceAsync(UIViewLoadOption,
                                                                                         ComponentReferenceUIView&) {
    auto operation = std::make_shared<CreateReferenceOperation>();
    operation->mDone = true;
    return operation;
}
UIView* UIViewCache::CreateReference(UIViewLoadOption, UIView&) { return nullptr; }
UIView* UIViewCache::GetReference(UIViewLoadOption, ComponentReferenceUIView&, engine::Transform*) { return nullptr; }
UIView* UIViewCache::GetReference(UIViewLoadOption, UIView&, engine::Transform*) { return nullptr; }
void UIViewCache::ReleaseReference(UIViewLoadOption, UIView&) {}
void UIViewCache::DeferReleaseReference(UIViewLoadOption loadOption, UIView& view) {
    mDeferredReleaseViews.push_back({loadOption, engine::Ref<UIView>(&view)});
}
void UIViewCache::ReleaseDeferredViews() {}
engine::Routine UIViewCache::DestroyAll(bool) { co_return; }
std::string UIViewCache::LoadOptionToString(UIViewLoadOption) const { return GlobalCacheKey; }
UIView* UIViewCache::FindCachedView(const std::string&, const std::string&) const { return nullptr; }
int UIViewCache::CachedViewCount(const std::string&) const { return 0; }
bool UIViewCache::HasTemplateHandle(const std::string&) const { return false; }

}  // namespace kiln
