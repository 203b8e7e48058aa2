// The bank library; its units are listed in the area files of this folder.
namespace kv
{
const char *bankVersion()
{
    return KV_VERSION;
}
} // namespace kv
