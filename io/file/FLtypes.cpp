// The built-in file-type table, parsed on the first recognition. Entries are tried for
// reading from the last to the first; the HEURISTIC entry moves to the front and is tried
// after all others.
extern const char* const FLbuiltintable;

// The extern declaration gives this const pointer external linkage; without it the name would be
// local to this file. The raw string keeps quotes and line breaks as written and ends only at the
// closing delimiter. Since later entries are tried first, position decides between overlapping
// tests. The yuv and qnt entries accept the same four suffixes and differ only in file size,
// 699840 against 829440, so the size picks the reader. The tif values 0x4949 and 0x4d4d read the
// same in either byte order, whereas sgi has to list both 0x01da and 0xDA01.
const char* const FLbuiltintable = R"TABLE(
TYPE type1
MATCH string(0,2) == "%!" && strstr(string(2,256), "/FontInfo")
READCMD builtin Adobe Type1 Reader
DLL plugins/delayed/type1.dll

TYPE tdx
SUFFIXES tdx
WRITECMD builtin TDX Writer
DLL lib/libzuxt.so

TYPE zuc
SUFFIXES zuc
MATCH string(0,4) == "ZUCC"
READCMD builtin ZUC Reader
WRITECMD builtin ZUC Writer

TYPE gif
SUFFIXES gif
MATCH string(0,6) == "GIF87a" || string(0,6) == "GIF89a"
READCMD plugin GIF Reader
WRITECMD plugin GIF Writer
DLL lib/libzuxt.so

TYPE cin cineon
SUFFIXES cin cineon
MATCH longb(0) == 0x802a5fd7
READCMD plugin CIN Reader
WRITECMD plugin CIN Writer
DLL lib/libzuxt.so

TYPE dli
MATCH char(0) == 0xfa && char(1) == 0xf0 && char(4) == 0x3f && char(5) == 0x8c && char(6) == 0xcc && char(7) == 0xcd && char(8) == 0x00 && char(9) == 0xd0 && char(10) == 0x00 && char(11) == 0x8c
READCMD plugin DLI Reader
DLL lib/libzuxt.so

TYPE tga targa
SUFFIXES tga targa
MATCH suffix() == "tga" && ((char(2) == 1 || char(2) == 2 || char(2) == 3 || char(2) == 9 || char(2) == 10 || char(2) == 11) && (char(16) == 8 || char(16) == 15 || char(16) == 16 || char(16) == 24 || char(16) == 32))
READCMD plugin TGA Reader
WRITECMD plugin TGA Writer
DLL lib/libzuxt.so

TYPE rpf
SUFFIXES rpf
CLASS image
WRITECMD plugin RPF Writer
DLL lib/libzuxt.so

TYPE rla
SUFFIXES rla wavefrontrla
CLASS image
MATCH suffix() == "rla" || ((shortb(18) == 0 || shortb(18) == 4) && (shortb(26) == 0xfffe) && (shortb(20) != 2) && (shortb(658) >= 0 && shortb(658) <= 32) && (shortb(660) == 0 || shortb(660) == 4) && (shortb(662) >= 0 && shortb(662) <= 32) && (shortb(664) == 0 || shortb(664) == 4) && (shortb(666) >= 0 && shortb(666) <= 32))
READCMD plugin RLA Reader
WRITECMD plugin RLA Writer
DLL lib/libzuxt.so

TYPE bmp dib
SUFFIXES bmp dib
CLASS image
MATCH char(0) == 0x42 && char(1) == 0x4d && (char(14)==40||char(14)==64||char(14)==12)
READCMD plugin BMP Reader
WRITECMD plugin BMP Writer
DLL lib/libzuxt.so

TYPE sgi rgb bw icon
SUFFIXES sgi rgb bw icon
CLASS image
MATCH (shortb(0) == 0x01da || shortb(0)==0xDA01) && (char(3) == 1 || char(3) == 2)
READCMD plugin SGI Reader
WRITECMD plugin SGI Writer
DLL lib/libzuxt.so

TYPE sgiraw
SUFFIXES sgiraw raw
CLASS image
WRITECMD plugin SGI Raw Writer
DLL lib/libzuxt.so

TYPE pic softimage
SUFFIXES pic softimage
CLASS image
MATCH longb(0) == 0x5380f634 && longb(88) == 0x50494354
READCMD plugin Softimage Reader
WRITECMD plugin Softimage Writer
DLL lib/libzuxt.so

TYPE jpeg jpg jfif
SUFFIXES jpeg jpg
CLASS image
MATCH (char(0)==0xFF && char(1)==0xD8) || string(6,4) == "JFIF"
READCMD plugin JPG Reader
WRITECMD plugin JPG Writer
DLL lib/libzuxt.so

TYPE tif tiff tiletiff
SUFFIXES tif tiff
CLASS image
MATCH short(0) == 0x4949 || short(0) == 0x4d4d
READCMD plugin TIFF Reader
WRITECMD plugin TIFF Writer
DLL lib/libzuxt.so

TYPE gzip gz
SUFFIXES gz
CLASS file compressed
MATCH char(0) == 0x1f && (char(1) == 0x8b || char(1) == 0x1e)
READCMD gzip -dc
WRITECMD gzip

TYPE compress Z
SUFFIXES Z
CLASS file compressed
MATCH shortb(0) == 0x1f9d
READCMD zcat
WRITECMD compress -f

TYPE png
SUFFIXES png
CLASS image
MATCH char(0) == 137 && char(1) == 80 && char(2) == 78 && char(3) == 71 && char(4) == 13 && char(5) == 10 && char(6) == 26 && char(7) == 10
READCMD plugin PNG Reader
WRITECMD plugin PNG Writer
DLL lib/libzuxt.so

TYPE als alias pix
SUFFIXES als alias
CLASS image
MATCH (suffix() == "als" || suffix() == "alias") && shortb(0) > 0 && shortb(2) > 0 && ((shortb(8) == 24) || (shortb(8) == 8))
READCMD plugin ALIAS Reader
WRITECMD plugin ALIAS Writer
DLL lib/libzuxt.so

TYPE alsz pixz
CLASS image
MATCH longb(0)==0x0000d967
READCMD plugin ALIAS Z Reader
DLL lib/libzuxt.so

TYPE yuv qtl
SUFFIXES yuv qtl
CLASS image
MATCH (suffix() == "yuv" || suffix() == "qtl" || suffix() == "qnt" || suffix() == "pal") && filesize() == 699840
READCMD plugin YUV Reader
WRITECMD plugin YUV Writer
DLL lib/libzuxt.so

TYPE qnt pal
SUFFIXES qnt pal
CLASS image
MATCH (suffix() == "yuv" || suffix() == "qtl" || suffix() == "qnt" || suffix() == "pal") && filesize() == 829440
READCMD plugin QNT Reader
WRITECMD plugin QNT Writer
DLL lib/libzuxt.so

TYPE pbm ppm pnm pgm pbm
SUFFIXES pbm ppm pnm pgm pbm
CLASS image
MATCH string(0,2) == "P1" || string(0,2) == "P2" || string(0,2) == "P3" || string(0,2) == "P4" || string(0,2) == "P5" || string(0,2) == "P6"
READCMD plugin PBM Reader
WRITECMD plugin PBM Writer
DLL lib/libzuxt.so

TYPE rle urt
SUFFIXES rle urt
CLASS image
MATCH char(0)==0x52 && char(1)==0xcc
READCMD plugin RLE Reader
WRITECMD plugin RLE Writer

TYPE xpm
SUFFIXES xpm
CLASS image
MATCH string(0,9)=="/* XPM */"
READCMD plugin XPM Reader
WRITECMD plugin XPM Writer
DLL lib/libzuxt.so

TYPE sfx sidefx prism
SUFFIXES sfx sidefx prism
CLASS image
MATCH shortb(0)==0xEBE8 || shortb(0)==0xEB80
READCMD plugin SIDEFX Reader
WRITECMD plugin SIDEFX Writer
DLL lib/libzuxt.so

TYPE ct ct16 mray mentalimages
SUFFIXES ct ct16 mray mentalimages
CLASS image
HEURISTIC char(0)<=13 && char(1)==0 && char(6)==0 && char(7)==0
READCMD plugin MENTAL RAY Reader
WRITECMD plugin MENTAL RAY Writer
DLL lib/libzuxt.so

TYPE lrect
SUFFIXES lrect
CLASS image
MATCH string(0,8)=="// LRECT"
WRITECMD plugin LRECT Writer

TYPE zui
SUFFIXES zui
CLASS image
MATCH string(0,4)=="ZUIC"
READCMD plugin ZUIC Reader
WRITECMD plugin ZUIC Writer
DLL lib/libzuxt.so
)TABLE";
