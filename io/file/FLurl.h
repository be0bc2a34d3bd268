// URL drivers: objects that move a file to or from a device or a remote system named by
// protocol://host/file. A driver library registers one instance of each driver class; the
// XL functions defdriver and defaccom register aliases, named entries with settings that
// forward to a real driver. FLfile::open_url runs a driver's transfer in a thread of its own
// over a memory pipe.
#pragma once

class FLfile;
template <class T> struct FLlinks;

// One setting: a key and its value.
struct envstr {
    envstr* next;
    envstr* prev;
    char* key;
    char* value;
    // Copies both texts without their leading and trailing blanks.
    envstr(const char* key, const char* value);
    ~envstr();
    envstr(const envstr&) = delete;
    envstr& operator=(const envstr&) = delete;
};

class FLurldriver {
public:
    FLurldriver();
    virtual ~FLurldriver();
    FLurldriver(const FLurldriver&) = delete;
    FLurldriver& operator=(const FLurldriver&) = delete;

    virtual const char* name() = 0;
    // Fetches the file named by the settings and writes it to the output.
    virtual void read(FLfile* output) = 0;
    // Reads the input and stores it under the name in the settings.
    virtual void write(FLfile* input) = 0;
    // A new driver of the same class, owned by the caller.
    virtual FLurldriver* dup() = 0;

    // Sets a key (ignoring case) to a copy of the value; a null value removes the key.
    void set(const char* key, const char* value);
    // "key=value" sets, a text without '=' removes the key.
    void set(const char* text);
    const char* get(const char* key) const;
    // Sets each of the other driver's settings on this one, in order.
    void dupenv(const FLurldriver* other);

    // A private copy of the driver registered under the name (ignoring case), following
    // aliases and loading their libraries; null when there is none.
    static FLurldriver* find(const char* name);

    // The XL functions: a new alias of that name with the settings "key=value".
    static FLurldriver* defdriver(const char* name, const char* const* settings, int count);
    static FLurldriver* defaccom(const char* name, const char* const* settings, int count);

private:
    static FLlinks<FLurldriver>& registry();
    static FLurldriver* find(const char* name, int depth);
    void unregister();

    FLurldriver* m_next;
    FLurldriver* m_prev;
    envstr* m_settings; // first setting, null when there are none
};

// An alias: a name whose settings name the real driver ("driver") and its library ("dso").
class XLurldriver : public FLurldriver {
public:
    explicit XLurldriver(const char* name);
    ~XLurldriver() override;
    const char* name() override { return m_name; }
    void read(FLfile*) override {}
    void write(FLfile*) override {}
    FLurldriver* dup() override { return new XLurldriver(m_name); }

private:
    char* m_name;
};
