#pragma once

#include "physics/Contact.h"
#include "physics/FixedSizeArray.h"

namespace kiln {

// The contacts of one kind for one car, in the order they were added. The
// storage is made once; writers test HasSpace before adding.
class CollisionManifold {
public:
    explicit CollisionManifold(int maxContacts) : mContacts(maxContacts) {}

    int ContactCount() const { return mContacts.Count; }
    int MaxContactCount() const { return mContacts.MaxCount(); }
    bool HasSpace() const { return mContacts.Count < mContacts.MaxCount(); }

    // No merging or sorting; a full manifold throws std::out_of_range.
    void AddContact(const Contact& contact) { mContacts.Add(contact); }
    // Checked against the capacity only: slots at or beyond ContactCount are stale.
    Contact& GetContact(int index) { return mContacts[index]; }
    const Contact& GetContact(int index) const { return mContacts[index]; }
    void Clear() { mContacts.Clear(); }

private:
    FixedSizeArray<Contact> mContacts;
};

}  // namespace kiln
