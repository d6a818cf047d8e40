#pragma once

namespace kiln {

class Database;

// Told after every successful refresh of a database it subscribed to, before
// the refresh callbacks of the same cycle. A subscriber unsubscribes before
// it goes away: the database keeps a plain pointer to it.
class IDatabaseSubscriber {
public:
    virtual ~IDatabaseSubscriber() = default;
    virtual void OnDatabaseRefresh(Database& database) = 0;
};

}  // namespace kiln
