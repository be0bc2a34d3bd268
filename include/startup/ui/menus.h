// The menu bar of the main window: each entry runs a command of the interface by name.

xuiMenuItem("File", "New", "xuiNewScript();");
xuiMenuItem("File", "Load...", "xuiLoadScript();");
xuiMenuItem("File", "Save", "xuiSaveScript();");
xuiMenuItem("File", "Save As...", "xuiSaveScriptAs();");
xuiMenuItem("File", "Exit", "xuiExit(0);");
xuiMenuItem("Edit", "Undo", "xuiLoadUndoScript();");
xuiMenuItem("Edit", "Redo", "xuiLoadRedoScript();");
xuiMenuItem("Edit", "Find...", "xuiFind();");
xuiMenuItem("Render", "Render Current Node", "guiForceRender();");
xuiMenuItem("Tools", "Stow Window", "xuiStow();");
xuiMenuItem("Viewers", "Update Viewer", "guiForceRender();");
xuiMenuItem("Help", "Documentation", "LaunchDocBrowser(\"index.html\");");
