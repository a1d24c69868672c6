// The stores behind openstore(), one per kind of database.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hall/store.h"

namespace hall {

// An SQLite file at path (made with its folder's permission); WAL journal.
std::unique_ptr<Store> opensqlite(const std::string& path);
#ifdef VEXALOID_PG
// A PostgreSQL server by its connection URL.
std::unique_ptr<Store> openpg(const std::string& url);
#endif

int64_t nowms();

// A generator state as the replay's rng line writes it (16 hex digits), and back.
std::string rnghex(uint64_t rng);
std::optional<uint64_t> parserng(const std::string& hex);

}  // namespace hall
