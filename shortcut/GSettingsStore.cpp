// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// GNOME, Cinnamon and MATE: custom shortcuts in GSettings (dconf), read and
// written through GIO, values as GVariants, so a list entry with a quote
// in it is read and written back whole. Each desktop keeps one relocatable
// "custom keybinding" per shortcut, under a folder of its own; GNOME and
// Cinnamon list the shortcuts in one more key, MATE takes every folder
// under its own.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string_view>

#include "Process.h"
#include "Quote.h"
#include "Store.h"

namespace shortcut {
namespace {

using namespace std::chrono_literals;

// Serves three desktops with one store class, steered by a table of schema names, key names and
// folders. OpenStore checks that the schemas are installed and that the backend outlasts the
// process before it builds a GSettingsStore, whose methods rely on both. Install writes the entry
// and then lists it, Uninstall goes the other way round, and both sync and read the result back
// through Installed. Holders searches the desktop's own bindings and then the other custom
// shortcuts.
struct Layout {
    const char* desktop;
    // The list of custom shortcuts; null: every folder under customDir is one.
    const char* listSchema;
    const char* listKey;
    bool listHoldsPaths;  // GNOME lists paths, Cinnamon the folders' names
    const char* customSchema;
    // Starts and ends with a slash, as GSettings demands of a path; names are appended to it
    // directly, so dropping the last slash would give wrong folders.
    const char* customDir;
    const char* commandKey;
    // The schemas of the desktop's own bindings, searched for a clash.
    std::vector<const char*> bindingSchemas;
    const char* where;
};

const Layout kGnome{
    "GNOME",
    "org.gnome.settings-daemon.plugins.media-keys",
    "custom-keybindings",
    true,
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding",
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/",
    "command",
    {"org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings", "org.gnome.mutter.keybindings",
     "org.gnome.mutter.wayland.keybindings", "org.gnome.settings-daemon.plugins.media-keys"},
    "Settings, Keyboard, Keyboard Shortcuts, Custom Shortcuts",
};

const Layout kCinnamon{
    "Cinnamon",
    "org.cinnamon.desktop.keybindings",
    "custom-list",
    false,
    "org.cinnamon.desktop.keybindings.custom-keybinding",
    "/org/cinnamon/desktop/keybindings/custom-keybindings/",
    "command",
    {"org.cinnamon.desktop.keybindings", "org.cinnamon.desktop.keybindings.wm",
     "org.cinnamon.desktop.keybindings.media-keys", "org.cinnamon.muffin.keybindings"},
    "System Settings, Keyboard, Shortcuts, Custom Shortcuts",
};

// The null list schema leaves list_ empty in the store. Installed then goes straight to the
// entry's folder, and CustomPaths asks dconf for the folders.
const Layout kMate{
    "MATE",
    nullptr,
    nullptr,
    false,
    "org.mate.control-center.keybinding",
    "/org/mate/desktop/keybindings/",
    "action",
    {"org.mate.Marco.global-keybindings", "org.mate.Marco.window-keybindings",
     "org.mate.SettingsDaemon.plugins.media-keys"},
    "Control Center, Keyboard Shortcuts, Custom Shortcuts",
};

// The folder of ours, in each desktop's list.
constexpr const char* kEntry = "tavrimo-fix-selection";

// One deleter for all the GLib types used here; the pointer's type picks the overload.
// Owned<gchar*> holds a gchar**, a null-terminated array that g_strfreev frees along with its
// strings. unique_ptr skips the deleter for null, so an empty Owned is fine.
struct Unref {
    void operator()(GSettings* p) const { g_object_unref(p); }
    void operator()(GSettingsSchema* p) const { g_settings_schema_unref(p); }
    void operator()(GSettingsSchemaKey* p) const { g_settings_schema_key_unref(p); }
    void operator()(GVariant* p) const { g_variant_unref(p); }
    void operator()(gchar** p) const { g_strfreev(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

Owned<GSettingsSchema> LookUp(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // The default source is null when no compiled schemas are found at all. TRUE below makes the
    // lookup go on into the parent sources, not just the first data folder.
    if (source == nullptr) return nullptr;
    return Owned<GSettingsSchema>(g_settings_schema_source_lookup(source, id, TRUE));
}

// The path is null for a schema with a fixed path of its own. The custom-keybinding schemas are
// relocatable and must be given one.
Owned<GSettings> Open(GSettingsSchema* schema, const char* path) {
    return Owned<GSettings>(g_settings_new_full(schema, nullptr, path));
}

// The strings of a value of type s or as; none for any other type.
std::vector<std::string> Strings(GVariant* value) {
    std::vector<std::string> out;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        out.emplace_back(g_variant_get_string(value, nullptr));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize n = 0;
        const gchar** items = g_variant_get_strv(value, &n);
        for (gsize i = 0; i < n; ++i) out.emplace_back(items[i]);
        // g_variant_get_strv allocates just the array; the strings still belong to the value. They
        // are copied above, and g_free releases the array alone.
        g_free(static_cast<gpointer>(items));
    }
    return out;
}

// A key of another type gives an empty list, which lets Holders run this over a whole schema
// without sorting out the keys that are not bindings.
std::vector<std::string> ReadStrings(GSettings* settings, const char* key) {
    const Owned<GVariant> value(g_settings_get_value(settings, key));
    return Strings(value.get());
}

// Compares parsed keys, not text, so two spellings that parse to the same key match. An
// accelerator that does not parse equals no key.
bool HoldsKey(const std::vector<std::string>& accelerators, const Key& key) {
    return std::any_of(accelerators.begin(), accelerators.end(),
                       [&](const std::string& a) { return ParseAccelerator(a) == key; });
}

class GSettingsStore final : public Store {
public:
    // The layout is kept by reference, which works because the three layouts are namespace
    // constants. For GNOME ourPath_ ends in "/custom-keybindings/tavrimo-fix-selection/". list_
    // stays null without a list schema, and the other methods test it for that.
    GSettingsStore(const Layout& layout, Owned<GSettingsSchema> custom, Owned<GSettingsSchema> list)
        : layout_(layout), custom_(std::move(custom)), listSchema_(std::move(list)),
          ourPath_(std::string(layout.customDir) + kEntry + "/") {
        if (listSchema_) list_ = Open(listSchema_.get(), nullptr);
    }

    bool Installed(std::optional<Key>& key, std::string& why) override {
        (void)why;
        key.reset();
        // An entry missing from the list counts as not installed, even if values are still stored
        // in its folder. True with an empty key means the read worked and found no shortcut; Kept
        // relies on this to confirm an uninstall.
        if (list_ && !Listed()) return true;
        const Owned<GSettings> ours = Open(custom_.get(), ourPath_.c_str());
        for (const std::string& a : ReadStrings(ours.get(), "binding"))
            if (auto parsed = ParseAccelerator(a)) {
                key = parsed;
                break;
            }
        return true;
    }

    std::vector<std::string> Holders(const Key& key) override {
        std::vector<std::string> holders;
        for (const char* id : layout_.bindingSchemas) {
            const Owned<GSettingsSchema> schema = LookUp(id);
            // A schema that is not installed here is passed over; the rest are still searched.
            if (!schema) continue;
            const Owned<GSettings> settings = Open(schema.get(), nullptr);
            const Owned<gchar*> keys(g_settings_schema_list_keys(schema.get()));
            for (gchar** name = keys.get(); *name != nullptr; ++name) {
                if (!HoldsKey(ReadStrings(settings.get(), *name), key)) continue;
                const Owned<GSettingsSchemaKey> schemaKey(g_settings_schema_get_key(schema.get(), *name));
                const char* summary = g_settings_schema_key_get_summary(schemaKey.get());
                // The summary is optional in a schema, so the key's name stands in. Without one,
                // the key "close" would read "close (org.gnome.desktop.wm.keybindings close)".
                holders.push_back(std::string(summary != nullptr ? summary : *name) + " (" + id + " " + *name + ")");
            }
        }
        for (const std::string& path : CustomPaths()) {
            // Our own entry is no clash: without this, setting the same key again would report the
            // shortcut as held by itself.
            if (path == ourPath_) continue;
            const Owned<GSettings> entry = Open(custom_.get(), path.c_str());
            if (!HoldsKey(ReadStrings(entry.get(), "binding"), key)) continue;
            const std::vector<std::string> name = ReadStrings(entry.get(), "name");
            const std::vector<std::string> command = ReadStrings(entry.get(), layout_.commandKey);
            holders.push_back("the custom shortcut '" + (name.empty() ? path : name.front()) + "', which runs " +
                              (command.empty() ? std::string("nothing") : command.front()) + " (" + path + ")");
        }
        return holders;
    }

    bool Install(const Key& key, const std::string& program, std::string& why) override {
        const Owned<GSettings> ours = Open(custom_.get(), ourPath_.c_str());
        const std::string accelerator = Accelerator(key);
        const Owned<GSettingsSchemaKey> bindingKey(g_settings_schema_get_key(custom_.get(), "binding"));
        const char* one[] = {accelerator.c_str(), nullptr};
        // The schema decides whether a binding is one string or an array of strings. Writing the
        // other type would not fit the key, so the value is built to match.
        const bool list = g_variant_type_equal(g_settings_schema_key_get_value_type(bindingKey.get()),
                                               G_VARIANT_TYPE_STRING_ARRAY);
        // New GVariants start with a floating reference that g_settings_set_value would take over.
        // Sinking it first gives Owned a reference of its own to release.
        const Owned<GVariant> binding(
            g_variant_ref_sink(list ? g_variant_new_strv(one, 1) : g_variant_new_string(accelerator.c_str())));
        const std::string command = ShellWord(program);
        bool written = g_settings_set_string(ours.get(), "name", kShortcutName) &&
                       g_settings_set_string(ours.get(), layout_.commandKey, command.c_str()) &&
                       g_settings_set_value(ours.get(), "binding", binding.get());
        // The entry is listed after its values are written, so the list does not name a
        // half-filled entry. The Listed test keeps a second Install, such as one that changes the
        // key, from adding a duplicate.
        if (written && list_ && !Listed()) {
            std::vector<std::string> items = ReadStrings(list_.get(), layout_.listKey);
            items.push_back(layout_.listHoldsPaths ? ourPath_ : kEntry);
            written = SetList(items);
        }
        g_settings_sync();
        if (!written) {
            why = NotWritable();
            return false;
        }
        return Kept(key, why);
    }

    bool Uninstall(std::string& why) override {
        bool written = true;
        if (list_ && Listed()) {
            std::vector<std::string> items = ReadStrings(list_.get(), layout_.listKey);
            // Removes every copy of our item, should the list hold it more than once; the other
            // items keep their order.
            items.erase(std::remove(items.begin(), items.end(), ListItem()), items.end());
            written = SetList(items);
        }
        const Owned<GSettings> ours = Open(custom_.get(), ourPath_.c_str());
        // Reset drops the stored values back to the schema's defaults. It runs even when the list
        // could not be written, and on MATE, which has no list, it is the whole uninstall.
        for (const char* key : {"name", layout_.commandKey, "binding"}) g_settings_reset(ours.get(), key);
        g_settings_sync();
        if (!written) {
            why = NotWritable();
            return false;
        }
        return Kept(std::nullopt, why);
    }

    std::string Where() const override { return layout_.where; }

private:
    // dconf writes through its service on the session bus; a write that
    // fails there is only logged, and the values read back are the old ones
    // once g_settings_sync has waited for it.
    bool Kept(const std::optional<Key>& expected, std::string& why) {
        // Success needs the key read back to equal the expected one: the new key after Install, no
        // key after Uninstall. Call it after g_settings_sync, or the read may still show a write
        // that later fails.
        std::optional<Key> now;
        if (Installed(now, why) && now == expected) return true;
        why = std::string(layout_.desktop) + "'s settings did not keep the change: dconf could not be reached (is "
                                             "this a desktop session with its D-Bus session bus?)";
        return false;
    }

    std::string ListItem() const { return layout_.listHoldsPaths ? ourPath_ : std::string(kEntry); }

    // Needs a non-null list_; callers test that first.
    bool Listed() {
        const std::vector<std::string> items = ReadStrings(list_.get(), layout_.listKey);
        return std::find(items.begin(), items.end(), ListItem()) != items.end();
    }

    // Replaces the whole list, so callers pass the items they read with their change made. The
    // pointers borrow from items and end with the null that GLib needs; an empty vector writes an
    // empty list.
    bool SetList(const std::vector<std::string>& items) {
        std::vector<const char*> pointers;
        for (const std::string& item : items) pointers.push_back(item.c_str());
        pointers.push_back(nullptr);
        return g_settings_set_strv(list_.get(), layout_.listKey, pointers.data());
    }

    // The folders of every custom shortcut.
    std::vector<std::string> CustomPaths() {
        std::vector<std::string> paths;
        if (list_) {
            // GNOME's items are already paths. A Cinnamon item "custom0" becomes
            // "/org/cinnamon/desktop/keybindings/custom-keybindings/custom0/".
            for (const std::string& item : ReadStrings(list_.get(), layout_.listKey))
                paths.push_back(layout_.listHoldsPaths ? item : layout_.customDir + item + "/");
            return paths;
        }
        // MATE lists none: its folders are read from dconf itself, whose
        // command-line client prints one "name/" a line.
        const selection::ProcessResult r = selection::RunProcess({"dconf", "list", layout_.customDir}, {}, 10s);
        // If dconf cannot be run or fails, no paths are returned, and Holders then reports just
        // the desktop's own bindings.
        if (!r.Ok()) return paths;
        size_t start = 0;
        // For "custom0/\n" the newline is at 8, the name is "custom0/" and the next search starts
        // at 9. Names with no final slash are keys, not folders, and are left out.
        for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string name = r.out.substr(start, end - start);
            if (!name.empty() && name.back() == '/') paths.push_back(layout_.customDir + name);
        }
        return paths;
    }

    std::string NotWritable() const {
        return std::string(layout_.desktop) + "'s keyboard settings are not writable here (locked down by the "
                                              "administrator?)";
    }

    const Layout& layout_;
    Owned<GSettingsSchema> custom_;
    Owned<GSettingsSchema> listSchema_;
    Owned<GSettings> list_;
    std::string ourPath_;
};

std::unique_ptr<Store> OpenStore(const Layout& layout, const char* package, std::string& why) {
    Owned<GSettingsSchema> custom = LookUp(layout.customSchema);
    Owned<GSettingsSchema> list = layout.listSchema != nullptr ? LookUp(layout.listSchema) : nullptr;
    if (!custom || (layout.listSchema != nullptr && !list)) {
        // If the custom schema was found, the list schema must be the missing one; if both are
        // missing, the custom one is named.
        why = std::string(layout.desktop) + "'s keyboard settings schema " +
              (custom ? layout.listSchema : layout.customSchema) + " is not installed (package " + package + ")";
        return nullptr;
    }
    // Without dconf, GSettings keeps what it is given in memory and forgets
    // it when this program exits.
    GSettingsBackend* backend = g_settings_backend_get_default();
    // The type's name is compared before the unref, while the backend is surely alive.
    const bool memory = std::string_view(G_OBJECT_TYPE_NAME(backend)) == "GMemorySettingsBackend";
    g_object_unref(backend);
    if (memory) {
        why = "GSettings has no store to write to here: dconf (package dconf-gsettings-backend) is not installed";
        return nullptr;
    }
    return std::make_unique<GSettingsStore>(layout, std::move(custom), std::move(list));
}

// GLib's structured log, one line a message: "NAME: dconf: ...". Debug and
// information messages are left out, as GLib's own writer leaves them.
GLogWriterOutput WriteLibraryMessage(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) return G_LOG_WRITER_HANDLED;
    std::string_view domain = "GLib", message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        // A negative length marks a null-terminated string; other fields may be raw bytes and are
        // not read as text. If no domain comes with the message, "GLib" stands.
        if (fields[i].length < 0 && key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
        if (fields[i].length < 0 && key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
    }
    const gchar* name = g_get_prgname();
    g_printerr("%s: %.*s: %.*s\n", name != nullptr ? name : "tavrimo", static_cast<int>(domain.size()),
               domain.data(), static_cast<int>(message.size()), message.data());
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

// GLib lets the log writer be set once per program, so call this once, early, before anything
// logs. The name set here is the prefix WriteLibraryMessage prints.
void NameProgram(const char* name) {
    g_set_prgname(name);
    g_log_set_writer_func(WriteLibraryMessage, nullptr, nullptr);
}

// The package name here, as in the two functions below, goes into the message for a missing schema
// and has no other use.
std::unique_ptr<Store> OpenGnomeStore(std::string& why) {
    return OpenStore(kGnome, "gnome-settings-daemon-common", why);
}
std::unique_ptr<Store> OpenCinnamonStore(std::string& why) {
    return OpenStore(kCinnamon, "cinnamon-desktop-data", why);
}
std::unique_ptr<Store> OpenMateStore(std::string& why) {
    return OpenStore(kMate, "mate-control-center-common", why);
}

}  // namespace shortcut
