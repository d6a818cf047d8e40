/*
 * Makes the widget classes known to the engine by name, in two parts. The field tables, defined at
 * namespace scope, say which members of a class can be set by field name and which table they
 * build on: often engine::Reflected, or that of a parent class such as TimeText, LongPressButton
 * or ShearImage. RegisterWidgetTypes then ties each class to a string. A new widget with editor
 * fields needs both a table and a registration line, since neither follows from the other.
 */
#include "ui/widgets/WidgetTypes.h"

#include "core/palette/PaletteLibrary.h"
#include "engine/scene/ComponentRegistry.h"
#include "ui/widgets/AddressableAssetComponent.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/CounterText.h"
#include "ui/widgets/ImageWidgets.h"
#include "ui/widgets/LayoutWidgets.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/MeshEffects.h"
#include "ui/widgets/RecyclingScrollRect.h"
#include "ui/widgets/TextMotion.h"
#include "ui/widgets/TimeText.h"
#include "ui/widgets/TimerWidgets.h"

namespace kiln {

// The editor fields each widget's files may set.
KILN_FIELD_TABLE(LocalisedText, engine::Reflected, KILN_FIELD(ScriptedText), KILN_FIELD(_rules), KILN_FIELD(_stringId))
KILN_FIELD_TABLE(CounterText, engine::Reflected, KILN_FIELD(_text), KILN_FIELD(_parameterIndex),
                 KILN_FIELD(_defaultDuration), KILN_FIELD(_decimals))
KILN_FIELD_TABLE(TimeText, engine::Reflected, KILN_FIELD(_maximumlength), KILN_FIELD(_round))
KILN_FIELD_TABLE(CountdownTimerText, TimeText, KILN_FIELD(_useServerTime), KILN_FIELD(_wrapAround))
KILN_FIELD_TABLE(RecyclingScrollRect, engine::ScrollRect, KILN_FIELD(_borderCells), KILN_FIELD(_cellTemplate),
                 KILN_FIELD(_spacing))
KILN_VALUE_FIELD_TABLE(PlayablesButton::ButtonState, nullptr, KILN_FIELD(Name), KILN_FIELD(Idle), KILN_FIELD(Pressed),
                       KILN_FIELD(Disabled), KILN_FIELD(Selected), KILN_FIELD(Highlighted))
KILN_FIELD_TABLE(LongPressButton, engine::Reflected, KILN_FIELD(_longPressDuration))
KILN_FIELD_TABLE(PlayablesButton, LongPressButton, KILN_FIELD(_buttonStates))
KILN_FIELD_TABLE(AnimatedToggle, engine::Reflected, KILN_FIELD(_button), KILN_FIELD(_playablesController),
                 KILN_FIELD(_state1), KILN_FIELD(_state2))
KILN_FIELD_TABLE(ExpandableWidget, engine::Reflected, KILN_FIELD(_expandButton), KILN_FIELD(_playablesController))
KILN_FIELD_TABLE(ImageLoadingWidget, engine::Reflected, KILN_FIELD(_playablesController), KILN_FIELD(_thumbnail),
                 KILN_FIELD(_padding), KILN_FIELD(_preserveAspect))
KILN_FIELD_TABLE(Spinner, engine::Reflected, KILN_FIELD(RotationSpeed))
KILN_FIELD_TABLE(ParticleUpdate, engine::Reflected, KILN_FIELD(ParticleSystems), KILN_FIELD(UpdateMode))
KILN_FIELD_TABLE(TextMarquee, engine::Reflected, KILN_FIELD(_text), KILN_FIELD(_overflowOnly), KILN_FIELD(_wrapText),
                 KILN_FIELD(_scrollSpeed), KILN_FIELD(_wrapPadding))
KILN_FIELD_TABLE(TextOverflow, engine::Reflected, KILN_FIELD(_resizeSpeed), KILN_FIELD(_holdDuration),
                 KILN_FIELD(_fadeDuration))

KILN_FIELD_TABLE(RectTransformCollection, engine::Reflected, KILN_FIELD(_transforms))
KILN_FIELD_TABLE(FlexibleGrid, engine::Reflected, KILN_FIELD(_fitType), KILN_FIELD(_rows), KILN_FIELD(_columns),
                 KILN_FIELD(_cellSize), KILN_FIELD(_spacing))
KILN_FIELD_TABLE(DraggablePanel, engine::Reflected, KILN_FIELD(_gridSizePixels), KILN_FIELD(_minimumSize),
                 KILN_FIELD(_targetPanel), KILN_FIELD(_resizeTopLeft), KILN_FIELD(_resizeTopRight),
                 KILN_FIELD(_resizeBottomLeft), KILN_FIELD(_resizeBottomRight))
KILN_FIELD_TABLE(OffsetBasedImageTransformer, engine::Reflected, KILN_FIELD(offsetUpperLeft),
                 KILN_FIELD(offsetUpperRight), KILN_FIELD(offsetLowerRight), KILN_FIELD(offsetLowerLeft))
KILN_FIELD_TABLE(ShearImage, engine::Reflected, KILN_FIELD(angle), KILN_FIELD(mode))
KILN_FIELD_TABLE(ShearProceduralUIImage, ShearImage, KILN_FIELD(compensate))
KILN_FIELD_TABLE(FillTimerWidget, engine::Reflected, KILN_FIELD(_maximumDurationSeconds),
                 KILN_FIELD(_warningRemainingSeconds), KILN_FIELD(_alertRemainingSeconds),
                 KILN_FIELD(_playablesController), KILN_FIELD(_timerText), KILN_FIELD(_proceduralImage))
KILN_FIELD_TABLE(SliderFillTimerWidget, engine::Reflected, KILN_FIELD(_slider), KILN_FIELD(_timerText))
KILN_FIELD_TABLE(EventTimerWidget, engine::Reflected, KILN_FIELD(_warningTimePeriodSeconds),
                 KILN_FIELD(_playablesController), KILN_FIELD(_eventTimerText))
KILN_FIELD_TABLE(ImageLoadingWidgetCycler, engine::Reflected, KILN_FIELD(_imageLoadingWidget),
                 KILN_FIELD(_playablesController), KILN_FIELD(_holdDuration))
KILN_FIELD_TABLE(AddressableAssetImage, engine::Reflected, KILN_FIELD(_synchronousLoad), KILN_FIELD(_reference))

void RegisterWidgetTypes() {
    // The first name registered below stands for the whole batch, so one lookup decides whether
    // everything here has run. It follows that LocalisedText must keep being registered in this
    // function under this same string, and that registering the name elsewhere beforehand would
    // make this call return without adding the others.
    if (engine::ComponentRegistry::IsRegistered("LocalisedText")) {
        return;
    }
    // The string is a plain literal that the compiler doesn't compare with the class, so a
    // misspelt one still builds but registers the class under the wrong name.
    engine::ComponentRegistry::Register<LocalisedText>("LocalisedText");
    engine::ComponentRegistry::Register<CounterText>("CounterText");
    // Its table offers _maximumlength and _round alone; the separator style, sign, digits and
    // presentations keep the values from the class unless code changes them.
    engine::ComponentRegistry::Register<TimeText>("TimeText");
    // Its table builds on that of TimeText, so the two clock flags come in addition to the length
    // and rounding fields.
    engine::ComponentRegistry::Register<CountdownTimerText>("CountdownTimerText");
    engine::ComponentRegistry::Register<RecyclingScrollRect>("RecyclingScrollRect");
    engine::ComponentRegistry::Register<LongPressButton>("LongPressButton");
    // Its _buttonStates field uses ButtonState values, which have a value table of their own
    // without a base and are not registered here, as they are data inside the button.
    engine::ComponentRegistry::Register<PlayablesButton>("PlayablesButton");
    engine::ComponentRegistry::Register<AnimatedToggle>("AnimatedToggle");
    engine::ComponentRegistry::Register<ExpandableWidget>("ExpandableWidget");
    engine::ComponentRegistry::Register<ImageLoadingWidget>("ImageLoadingWidget");
    engine::ComponentRegistry::Register<Spinner>("Spinner");
    engine::ComponentRegistry::Register<ParticleUpdate>("ParticleUpdate");
    // The five settings are in the table; the text clone, offset and width are run state and stay
    // out of it.
    engine::ComponentRegistry::Register<TextMarquee>("TextMarquee");
    engine::ComponentRegistry::Register<TextOverflow>("TextOverflow");
    engine::ComponentRegistry::Register<RectTransformCollection>("RectTransformCollection");
    engine::ComponentRegistry::Register<FlexibleGrid>("FlexibleGrid");
    engine::ComponentRegistry::Register<DraggablePanel>("DraggablePanel");
    engine::ComponentRegistry::Register<OffsetBasedImageTransformer>("OffsetBasedImageTransformer");
    engine::ComponentRegistry::Register<ShearImage>("ShearImage");
    // The angle and mode fields come from the ShearImage table, and compensate is added to them.
    engine::ComponentRegistry::Register<ShearProceduralUIImage>("ShearProceduralUIImage");
    engine::ComponentRegistry::Register<FillTimerWidget>("FillTimerWidget");
    // The maximum duration isn't a table field, unlike in FillTimerWidget: it arrives as an
    // argument of Setup.
    engine::ComponentRegistry::Register<SliderFillTimerWidget>("SliderFillTimerWidget");
    engine::ComponentRegistry::Register<EventTimerWidget>("EventTimerWidget");
    engine::ComponentRegistry::Register<ImageLoadingWidgetCycler>("ImageLoadingWidgetCycler");
    engine::ComponentRegistry::Register<AddressableAssetImage>("AddressableAssetImage");
    // Sits behind the same early return, so a repeated call doesn't reach the palette types
    // either.
    PaletteColor::RegisterTypes();
}

}  // namespace kiln
