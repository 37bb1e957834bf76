import { useTranslation } from 'react-i18next';
import { LANGUAGE_NATIVE_NAMES, SUPPORTED_LANGUAGES } from '@i18n/languages';
import { Icon, mergeClassNames } from '@ui/kit';

/** The language tab: switching is immediate and remembered by the localisation library. */
export function LanguagePanel() {
  const { t, i18n } = useTranslation('common');
  return (
    <div className="flex flex-col gap-2 p-4">
      <h2 className="font-strategy-title text-sm text-[#291934]" id="language-panel-title">
        {t('common:language.title')}
      </h2>
      <div role="radiogroup" aria-labelledby="language-panel-title" className="flex flex-col gap-1">
        {SUPPORTED_LANGUAGES.map((code) => {
          const active = i18n.language === code;
          return (
            <button
              key={code}
              type="button"
              role="radio"
              aria-checked={active}
              lang={code}
              data-language={code}
              onClick={() => void i18n.changeLanguage(code)}
              className={mergeClassNames(
                'flex items-center justify-between rounded-md px-3 py-1.5 text-left text-sm cursor-pointer',
                active ? 'bg-white font-medium text-[#291934] shadow-sm' : 'text-foreground hover:bg-muted',
              )}
            >
              {LANGUAGE_NATIVE_NAMES[code]}
              {active && <Icon role="check" className="h-4 w-4" />}
            </button>
          );
        })}
      </div>
    </div>
  );
}
