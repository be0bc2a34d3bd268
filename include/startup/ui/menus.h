// The menu bar of the main window: each entry runs a command of the interface by name.

xuiMenuItem("File", "New", "xuiNewScript();");
xuiMenuItem("File", "Load...", "xuiLoadScript();");
xuiMenuItem("File", "Reload", "xuiReloadScript();");
xuiMenuItem("File", "Add Script...", "xuiAddScript(0);");
xuiMenuItem("File", "Save", "xuiSaveScript();");
xuiMenuItem("File", "Save As...", "xuiSaveScriptAs();");
xuiMenuItem("File", "Load GUI Settings...", "xuiGUISettings(1);");
xuiMenuItem("File", "Save GUI Settings...", "xuiGUISettings(0);");
xuiMenuItem("File", "Exit", "xuiExit(0);");
xuiMenuItem("Edit", "Undo", "xuiLoadUndoScript();");
xuiMenuItem("Edit", "Redo", "xuiLoadRedoScript();");
xuiMenuItem("Edit", "Find...", "xuiFind();");
xuiMenuItem("Nodes", "Add Node...", "xuiNodeMenu();");
xuiMenuItem("Render", "Render", "xuiRender();");
xuiMenuItem("Render", "Flipbook...", "xuiRenderFlipbook();");
xuiMenuItem("Tools", "Global Variable...", "xuiAddGlobalVariable();");
xuiMenuItem("Tools", "Stow Window", "xuiStow();");
xuiMenuItem("Viewers", "New Viewer", "xuiMakeNewViewer();");
xuiMenuItem("Viewers", "New Viewer Desktop", "spawnViewerDesktop(100, 100, 640, 480);");
xuiMenuItem("Help", "About...", "xuiDoAbout();");

// The pop-up menu of parameter rows. The track commands act on the track row of a tracker's
// panel it was opened on, and do nothing on any other row.
xuiMenuItem("row", "Load Track...", "xuiTrackPCtrlLoad();");
xuiMenuItem("row", "Link Track...", "xuiTrackPCtrlLink();");
xuiMenuItem("row", "Load Track File...", "xuiTrackPCtrlLoadFile();");
xuiMenuItem("row", "Save Track File...", "xuiTrackPCtrlSave();");
xuiMenuItem("row", "Clear Track", "xuiTrackPCtrlClear();");
xuiMenuItem("row", "Average Tracks...", "xuiTrackPCtrlAverage();");
xuiMenuItem("row", "Smooth Track...", "xuiTrackPCtrlSmooth();");
