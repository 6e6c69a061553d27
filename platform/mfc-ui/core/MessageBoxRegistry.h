// The stack of live CMessageBoxAnswers objects (internal to the message-box functions).
// Thread-safe.
#pragma once

class CMessageBoxAnswers;

// The newest live answers object, or null.
CMessageBoxAnswers* CurrentMessageBoxAnswers();

// Makes answers the newest and returns the one it hides (null when none).
CMessageBoxAnswers* PushMessageBoxAnswers(CMessageBoxAnswers* answers);

// Makes previous the newest again; answers must be the newest.
void PopMessageBoxAnswers(CMessageBoxAnswers* answers, CMessageBoxAnswers* previous);
