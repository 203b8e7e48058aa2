// The association program's library; its units are listed in the area files of this folder.
namespace kv { const char *appVersion() { return KV_VERSION; } }
