#include "lib/app_state.h"

#include <cstdio>

namespace verrantel {

void report_database_error(std::optional<Connection>& database, std::string_view what,
                           const DbError& error) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(),
                 error.message.c_str());
    // The statement has ended (rolled back, when it failed part way), so
    // closing the connection writes nothing.
    if (reports_damage(error))
        database.reset();
}

}  // namespace verrantel
