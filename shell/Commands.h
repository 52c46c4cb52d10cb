#pragma once

class TMainForm;

// Gives the main window every window that is built so far: each one enables
// its menu items, toolbar buttons and keys. The program and the tests call
// it on their main window.
void installCommands(TMainForm &mainForm);
