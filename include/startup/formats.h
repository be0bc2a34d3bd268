// The image formats of the installation: the names that SetFormat accepts and that the
// format menus list, each with its image size, pixel aspect, viewer aspect, frame rate and
// timecode mode.

DefFormatType("NTSC", 720, 486, 0.9, 1.333333, 29.97, "30 FPS DF");
DefFormatType("PAL", 720, 576, 1.066667, 1.333333, 25, "25 FPS");
DefFormatType("HD 1080", 1920, 1080, 1, 1.777778, 24, "24 FPS");
DefFormatType("HD 720", 1280, 720, 1, 1.777778, 24, "24 FPS");
DefFormatType("1K Full Aperture", 1024, 778, 1, 1.316195, 24, "24 FPS");
DefFormatType("2K Full Aperture", 2048, 1556, 1, 1.316195, 24, "24 FPS");
DefFormatType("2K Academy", 1828, 1332, 1, 1.372372, 24, "24 FPS");
DefFormatType("4K Full Aperture", 4096, 3112, 1, 1.316195, 24, "24 FPS");
