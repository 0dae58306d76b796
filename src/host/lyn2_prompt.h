// The interactive prompt of the lyn2 runner: reads statements and expressions line by line (with line
// editing and history), waits for more lines while the input is incomplete, prints the value of each
// expression in its readable form and reports errors without leaving.
#pragma once

class ScriptEngine;

// Runs the prompt until the end of input (answers 0) or System.exit (answers its code's low 8 bits).
// The history is kept in $HOME/.lyn2_history.
int LYNRunPrompt(ScriptEngine *engine);
