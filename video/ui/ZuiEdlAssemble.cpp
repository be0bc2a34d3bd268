// The EDL shown in the manager turned into nodes of the current script: VTRIn nodes for the
// stretches of tape the selected events need (events of one reel within the manager's
// tolerance of each other share one), or the whole edit rebuilt as a tree: one source node per
// run of events (a VTRIn node, or a Color node for black), a TimeScale where the source plays
// at another speed, and a chain of Transitions joining the runs in record order.
#include "ZuiEdlManager.h"

#include "ZuiEdlManagerSettings.h"

#include "ZuiEdl.h"
#include "ZuiEdlCapList.h"

#include "ZuiColor.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuiTimeX.h"
#include "ZuiTransition.h"
#include "ZuiVtrIn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds nodes from the EDL on the shown tab in two separate ways. generateNodes passes the
// selected events through a capture list and adds one VTRIn node per element of that list.
// assembleEdl sorts all events, folds neighbours into Run records, then walks the runs once,
// making a source for each and joining it to the chain built so far. Both ask this method for the
// script before they add a node, and stop when it is null. The plug holds a plain pointer, so it
// is taken as a ZuiNode first and then tested for being a script.
ZuiScript* currentScript() {
    return dynamic_cast<ZuiScript*>(static_cast<ZuiNode*>(zuiEdlManagerSettings().currentScript->asPtr()));
}

// A new VTRIn node of the script with its tape range and names.
ZuiVtrIn* addVtrIn(ZuiScript* script, const ZuiName& mode, int in, int duration, const ZuiName& reel,
                   const ZuiName& clip) {
    ZuiVtrIn* v = new ZuiVtrIn;
    script->addChild(v);
    v->getTimecodeMode()->set(mode);
    v->getInTime()->set(in);
    v->getDurationFrames()->set(duration);
    v->getReelName()->set(reel);
    v->getClipName()->set(clip);
    return v;
}

// The range is symmetric, so the result can be negated without overflow: 3000000000 becomes
// 2147483647.
int clampInt(long long v) {
    return int(std::max<long long>(-0x7fffffff, std::min<long long>(0x7fffffff, v)));
}

// A run of events that one source node plays.
struct Run {
    // The reel name, or the black reel's key for generated events. An event must have the same key
    // to join the run.
    ZuiName key;
    int recIn = 0;
    int firstEvent = 0;
    // The lengths are summed in 64 bits, so that many long events cannot overflow; they are
    // clamped when they reach a plug.
    long long recLength = 0;
    long long srcDelta = 0;
    int capIn = 0;
    long long capLength = 0;
    ZuiName clip;
    // The transition of the run's first event, used to join this run to the one before it.
    // Transitions of later events in the run are not kept.
    ZuiEdlEvent::TrxType trx = ZuiEdlEvent::Cut;
    int trxLength = 0;
    // The source frame at which the next event must start to continue this run.
    int nextSrc = 0;
};

void evaluate(ZuiPlug* p) {
    // Reading the plug is what brings it up to date; a valid plug is left alone.
    if (p && !p->isValid()) p->asVoid();
}

} // namespace

void ZuiEdlManager::generateNodes() {
    ZuiEdlView* v = view(_currentEdl->asInt());
    if (!v) return;
    setWaitCursor(true);
    ZuiEdlCapList list;
    const int tolerance = _captureOptimizationTolerance->asInt();
    // The list keeps pointers to the events, which are read again below for the clip names, so the
    // view's EDL must outlive this method's work.
    for (int i = 0; i < v->canvas()->count(); i++) {
        ZuiEdlEntry* e = dynamic_cast<ZuiEdlEntry*>(v->canvas()->getEntry(i));
        if (e && e->selected && e->event) list.processEvent(*e->event, true, tolerance);
    }
    // Put back before the error window can open, so the user does not answer it under the busy
    // cursor.
    setWaitCursor(false);
    if (list.getNumReels() == 0) {
        if (ZuiEvSrc* src = zuiEdlManagerEventSource())
            ZuiModalWin::simpleModal(src, ZuiName("Error"),
                                     ZuiName("Nothing to capture.  Please select non-black EDL events."), "Ok",
                                     ZuiKeyReturn, nullptr);
        return;
    }
    ZuiScript* script = currentScript();
    if (!script) {
        ZuiSys::error("%EThere is no current script to add the VTRIn nodes to.\n");
        return;
    }
    for (const ZuiEdlCapReel* reel : list.getReels()) {
        // The timecode mode is taken per reel, so nodes made from one selection can differ in
        // mode.
        const ZuiName mode = ZuiTimecodeMode::refTimecodeMode(reel->getFcm()).name;
        for (const ZuiEdlCapElem* elem : reel->getElements()) {
            // The clip name lists the events the stretch serves: events 3, 4 and 7 sharing one
            // element give "3, 4, 7".
            std::string clip;
            for (const ZuiEdlCapSegment* seg : elem->getSegments()) {
                const ZuiEdlEvent* ev = static_cast<const ZuiEdlEvent*>(seg->data);
                if (!ev) continue;
                clip += (clip.empty() ? "" : ", ") + std::to_string(ev->getEventNum());
            }
            addVtrIn(script, mode, elem->getIn(), elem->getDuration(), reel->getName(), ZuiName(clip.c_str()));
        }
    }
}

// Orders by event number, then by transition length, so that a cut of 0 frames in event 12
// precedes a 30-frame dissolve of the same event. The arguments are addresses of array elements,
// hence the double pointers.
int ZuiEdlManager::sortEvents(const ZuiEdlEvent** a, const ZuiEdlEvent** b) {
    const int na = (*a)->getEventNum(), nb = (*b)->getEventNum();
    if (na != nb) return na < nb ? -1 : 1;
    const int ta = (*a)->getTrxDuration(), tb = (*b)->getTrxDuration();
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

void ZuiEdlManager::assembleEdl(int) {
    ZuiEdlView* v = view(_currentEdl->asInt());
    ZuiEdl* edl = v ? v->getEdl() : nullptr;
    if (!edl) return;
    const ZuiEdlManagerSettings& s = zuiEdlManagerSettings();
    _batchView->busyPlug()->set(1);
    // Clears the busy plug on every return below. The view is tested first because the modal
    // window may have let it be destroyed.
    struct Busy {
        ZuiBatchCaptureView* view;
        ~Busy() {
            if (ZuiWidget::isLive(view)) view->busyPlug()->set(0);
        }
    } busy{_batchView};

    // A copy of the pointers is sorted; the EDL keeps its own order.
    std::vector<const ZuiEdlEvent*> events(edl->getEvents().begin(), edl->getEvents().end());
    if (events.empty()) return;
    std::qsort(events.data(), events.size(), sizeof(const ZuiEdlEvent*),
               reinterpret_cast<int (*)(const void*, const void*)>(sortEvents));

    ZuiName mode = s.timecodeMode->asString();
    if (edl->getRecFcm() != mode) {
        ZuiEvSrc* src = static_cast<ZuiEvSrc*>(getPlug(ZuiPEvSrc)->asPtr());
        const ZuiName text = ZuiName::sprintf(
            "EDL timecodeMode (%s) is different from the timecodeMode of the current script (%s).",
            edl->getRecFcm().text(), mode.text());
        const int answer = ZuiModalWin::simpleModal(src, ZuiName("Warning"), text, "Use EDL TC Mode", 0,
                                                    "Use script TC Mode", 0, "Cancel", ZuiKeyEscape, nullptr);
        // Cancel ends the assembly: nothing is added.
        if (answer == 2) return;
        // Answer 0 changes the shared script setting itself, not only the nodes made here. Answer
        // 1 keeps the script's mode.
        if (answer == 0) {
            s.timecodeMode->set(edl->getRecFcm());
            mode = edl->getRecFcm();
        }
    }
    ZuiScript* script = currentScript();
    if (!script) {
        ZuiSys::error("%EThere is no current script to assemble the EDL into.\n");
        return;
    }

    // The runs: events of one reel whose source continues, or of generated reels.
    std::vector<Run> runs;
    // Only neighbours in the sorted order can merge. After an event with source in 100 and a
    // source delta of 50, nextSrc is 150: an event of that reel starting at 150 joins the run, one
    // starting at 160 opens a new run. Generated events join whatever their source position.
    for (const ZuiEdlEvent* e : events) {
        const ZuiName key = e->isGenerated() ? s.blackReel : e->getReelNoB();
        Run* r = runs.empty() ? nullptr : &runs.back();
        if (r && key == r->key && (key == s.blackReel || e->getSrcIn() == r->nextSrc)) {
            // A later event can start earlier on tape, for example 60 after 100, so the smallest
            // start is kept.
            r->capIn = std::min(r->capIn, e->getCapSrcIn());
        } else {
            runs.emplace_back();
            r = &runs.back();
            r->key = key;
            r->recIn = e->getRecIn();
            r->firstEvent = e->getEventNum();
            // An event without a clip name gets one built from its reel key and event number.
            r->clip = e->getClipName().text()[0] ? e->getClipName() : key + e->getEventNum();
            r->trx = e->getTrxType();
            r->trxLength = e->getTrxDuration();
            r->capIn = e->getCapSrcIn();
        }
        r->recLength += e->getDuration();
        r->srcDelta += e->getSrcDelta();
        r->capLength += e->getCapDuration();
        r->nextSrc = clampInt((long long)e->getSrcIn() + e->getSrcDelta());
    }

    // The output of everything joined so far; null until the first run is placed.
    ZuiNode* chain = nullptr;
    for (size_t i = 0; i < runs.size(); i++) {
        const Run& r = runs[i];
        ZuiNode* source;
        ZuiNode* output;
        if (r.key == s.blackReel) {
            ZuiColor* color = new ZuiColor;
            script->addChild(color);
            color->getPlug(ZuiName("inPoint"))->set(float(r.recIn));
            // A black run starting at record frame 100 with 50 frames gets an out point of 150.
            color->getPlug(ZuiName("outPoint"))->set(float(clampInt(r.recIn + r.recLength)));
            source = output = color;
        } else {
            ZuiVtrIn* vtr = addVtrIn(script, mode, r.capIn, clampInt(r.capLength), r.key, r.clip);
            source = output = vtr;
            // Equal lengths need no scaling, and a record length of 0 would divide by zero. A
            // source of 50 frames over 100 record frames gives a factor of 0.5.
            if (std::llabs(r.srcDelta) != std::llabs(r.recLength) && r.recLength != 0) {
                ZuiTimeScale* scale = new ZuiTimeScale;
                script->addChild(scale);
                scale->getInput(0)->connect(vtr->getOutput());
                scale->getFactor()->set(float(double(r.srcDelta) / double(r.recLength)));
                output = scale;
            }
        }
        // Two neighbouring runs can come from one event number, as with both sides of a dissolve.
        // Event 12 then gives VTR0012a and VTR0012b; a number used once gets no suffix.
        const char* suffix = i > 0 && runs[i - 1].firstEvent == r.firstEvent                  ? "b"
                             : i + 1 < runs.size() && runs[i + 1].firstEvent == r.firstEvent ? "a"
                                                                                               : "";
        char name[64];
        std::snprintf(name, sizeof name, "%s%04i%s", r.key == s.blackReel ? "BLK" : "VTR", r.firstEvent, suffix);
        source->setName(name);
        if (!chain) {
            chain = output;
            continue;
        }
        ZuiTransition* t = new ZuiTransition;
        script->addChild(t);
        t->setName((std::string("trans2") + source->getName().text()).c_str());
        t->getIn()->connect(chain->getOutput());
        t->getIn2()->connect(output->getOutput());
        t->getMixerName()->set(ZuiEdlEvent::getTrxName(r.trx));
        // Both inputs and then the transition are evaluated before the overlap is set. The
        // transition is evaluated again afterwards, because the next run connects to its output.
        evaluate(chain->getOutput());
        evaluate(output->getOutput());
        evaluate(t->getOutput());
        t->getOverlap()->set(r.trxLength);
        evaluate(t->getOutput());
        chain = t;
    }
    ZuiPlug* time = script->getPlug(ZuiName("time"));
    // Done once, after the whole tree is connected.
    script->initialize(time ? time->asFloat() : 0.0f);
}
