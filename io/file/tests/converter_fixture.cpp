// A converter library for the filter tests: "Upper Reader" and "Upper Writer" copy their
// input to their output in upper case; "Failing Writer" reads its input and reports failure.
// Loading the library registers one instance of each.
#include "FLconverter.h"
#include "FLfile.h"

#include <cctype>

namespace {

int upcase(FLfile* in, FLfile* out) {
    char buf[1000];
    for (;;) {
        int n = in->read(buf, sizeof buf);
        if (n < 0) return -1;
        if (n == 0) return 0;
        for (int i = 0; i < n; i++) buf[i] = char(std::toupper(static_cast<unsigned char>(buf[i])));
        if (out->write(buf, unsigned(n)) != n) return -1;
    }
}

class UpperReader : public FLconverter {
public:
    const char* name() override { return "Upper Reader"; }
    int convert(FLfile* in, FLfile* out) override { return upcase(in, out); }
    FLconverter* dup() override { return new UpperReader; }
};

class UpperWriter : public FLconverter {
public:
    const char* name() override { return "Upper Writer"; }
    int convert(FLfile* in, FLfile* out) override { return upcase(in, out); }
    FLconverter* dup() override { return new UpperWriter; }
};

class FailingWriter : public FLconverter {
public:
    const char* name() override { return "Failing Writer"; }
    int convert(FLfile* in, FLfile*) override {
        char buf[100];
        while (in->read(buf, sizeof buf) > 0) {
        }
        return -1;
    }
    FLconverter* dup() override { return new FailingWriter; }
};

UpperReader upperReader;
UpperWriter upperWriter;
FailingWriter failingWriter;

} // namespace
