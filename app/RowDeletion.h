#pragma once
// The deletion of a list's current row that takes its dependents along: the before-delete hook of
// the dataset deletes them, and one transaction holds them and the row, so that all of it goes or
// none of it does.

namespace kv::data
{
class Dataset;
}

namespace kv
{

// Deletes the current row of table with its dependents in one transaction. A refusal by the hook
// (which has told the user why) or by the database (told here, in the error banner) leaves
// everything as it was. Whether the row went.
bool DeleteWithDependents(kv::data::Dataset &table);

} // namespace kv
